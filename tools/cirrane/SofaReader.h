#pragma once

#include <string>

#include "tools/cirrane/MeasuredSet.h"

// Reads a SOFA file of the SimpleFreeFieldHRIR convention into set, resampled
// to sampleRate, with each receiver's delay applied to its response. Returns
// false with a one-line reason otherwise.
bool ReadSofaSet(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);
