#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/MeasuredSet.h"

// A measured set turned into the files of a data folder: for each elevation
// -40 to 90 in steps of 10, one file per measured whole-degree azimuth 0 to
// 180, 128 frames of int16 (left ear, right ear), level-calibrated.
inline constexpr int kDataTaps = 128;
// A measurement serves a file when its elevation is within this many degrees
// of the file's and its azimuth rounds to the file's.
inline constexpr double kElevationToleranceDegrees = 2.5;
// Taps kept before the earliest onset of a pair, and taps of the closing fade.
inline constexpr int kLeadTaps = 4;
inline constexpr int kFadeTaps = 16;

struct DataFile
{
    int elevation = 0;                            // degrees
    int azimuth = 0;                              // degrees, 0 to 180
    int source = 0;                               // index of the measurement it came from
    std::array<int16_t, 2 * kDataTaps> frames{};  // interleaved left, right
};

struct ConvertedSet
{
    std::vector<DataFile> files;  // by elevation, then azimuth
    // Factor applied to the measured samples so that, over every direction of
    // the grid and both ears, the plug-in's output has its input's power.
    double levelScale = 0.0;
    double peakDbfs = 0.0;            // largest sample after scaling, dB re int16 full scale
    double worstOffsetDegrees = 0.0;  // largest angle between a file's direction and its measurement's
};

// False with a one-line reason when the set covers too little of the grid, is
// not at 44100 Hz, holds silent or invalid responses, or would clip.
bool ConvertMeasuredSet(const MeasuredSet& set, ConvertedSet& out, std::string& error);
