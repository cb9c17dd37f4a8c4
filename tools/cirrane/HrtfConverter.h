#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/MeasuredSet.h"

// A measured set turned into the files of a data folder: the grid the engine's
// conversion makes of it (GridConversion.h), quantised. One file per
// direction of the right half (elevations -40 to 80 at azimuths 0 to 180,
// overhead once), 128 frames of int16 (left ear, right ear).
inline constexpr int kDataTaps = kGridTaps;
inline constexpr int kLeadTaps = kGridLeadTaps;
inline constexpr int kFadeTaps = kGridFadeTaps;

struct DataFile
{
    int elevation = 0;                            // degrees
    int azimuth = 0;                              // degrees, 0 to 180
    int source = -1;                              // the measurement it is, -1 when interpolated
    GridSource made = GridSource::kMeasured;      // how the conversion made it
    std::array<int16_t, 2 * kDataTaps> frames{};  // interleaved left, right
};

struct ConvertedSet
{
    std::vector<DataFile> files;  // by elevation, then azimuth
    // Factor applied to the measured samples so that, over every direction of
    // the grid and both ears, the plug-in's output has its input's power.
    double levelScale = 0.0;
    double peakDbfs = 0.0;  // largest sample after scaling, dB re int16 full scale
    GridCoverage coverage;
};

// False with a one-line reason when ConvertToGrid refuses the set or the set
// would clip at its calibrated level.
bool ConvertMeasuredSet(const MeasuredSet& set, ConvertedSet& out, std::string& error);
