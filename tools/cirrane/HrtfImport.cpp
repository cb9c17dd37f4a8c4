/*
 * Runs an import as read, convert and commit, handing one MeasuredSet from the reader to the
 * converter and leaving the converted files in the caller's summary. Commit comes last, so a
 * failed read or conversion returns before it is called. The description is built afterwards from
 * that same summary.
 */
#include "tools/cirrane/HrtfImport.h"

#include <cmath>
#include <cstdio>

#include "engine/hrtf/Hrtf.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/SofaReader.h"
#include "tools/cirrane/TerminalText.h"

bool ImportSofaFile(const std::string& sofaPath, const std::string& outFolder, ImportSummary& summary,
                    std::string& error)
{
    // Created first: the destination is checked before the slow read, and an
    // interrupt during the read removes the temporary folder like any other.
    DataFolderStaging staging;
    if (!staging.Create(outFolder, error))
        return false;
    MeasuredSet set;
    if (!ReadSofaSet(sofaPath, kHrtfDataSampleRate, set, error))
        return false;
    ExitIfInterrupted();
    summary.measurements = static_cast<int>(set.measurements.size());
    if (!ConvertMeasuredSet(set, summary.converted, error))
    {
        // ConvertMeasuredSet is not given the path, so it is put in front here; ReadSofaSet has it
        // already.
        error = sofaPath + ": " + error;
        return false;
    }
    ExitIfInterrupted();
    return staging.Commit(summary.converted, error);
}

std::string DescribeImport(const ImportSummary& summary, const std::string& outFolder)
{
    const ConvertedSet& c = summary.converted;
    char text[512];
    // The decibel figure restates the linear scale: 0.5 prints as -6.02 dB.
    std::snprintf(text, sizeof text,
                  "wrote %zu data files from %d measurements into %s\n"
                  "%s\n"
                  "level scale %.6f (%.2f dB), peak %.2f dBFS\n",
                  c.files.size(), summary.measurements, PrintableText(outFolder).c_str(),
                  DescribeGridCoverage(c.coverage).c_str(), c.levelScale, 20.0 * std::log10(c.levelScale), c.peakDbfs);
    return text;
}
