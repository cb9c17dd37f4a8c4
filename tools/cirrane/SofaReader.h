#pragma once

#include <string>

#include "engine/hrtf/MeasuredSet.h"
#include "engine/hrtf/SofaReader.h"

// Reads a SOFA file as ReadSofaSetHere does (engine/hrtf/SofaReader.h). Once
// the program has enabled it (see SofaChildReader.h), libmysofa parses the
// file in a child process with a deadline and a memory cap; otherwise in this
// process. Main thread.
bool ReadSofaSet(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);
