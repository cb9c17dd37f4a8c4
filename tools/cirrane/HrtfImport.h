#pragma once

#include <string>

#include "tools/cirrane/DataFolderWriter.h"
#include "tools/cirrane/HrtfConverter.h"

struct ImportSummary
{
    ConvertedSet converted;
    double sourceRate = 0.0;  // Hz, before resampling to 44100
    int measurements = 0;     // in the SOFA file
};

// `cirrane hrtf import`: reads a SOFA file, converts it and writes the data
// folder as DataFolderStaging does. False with a one-line reason, and
// outFolder untouched, for bad input. Main thread (it stops at safe points
// when interrupted).
bool ImportSofaFile(const std::string& sofaPath, const std::string& outFolder, ImportSummary& summary,
                    std::string& error);
// What the command prints on success, one fact a line.
std::string DescribeImport(const ImportSummary& summary, const std::string& outFolder);
