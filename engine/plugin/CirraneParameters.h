#pragma once

class IEffectBase;

// One user parameter of the plug-in, in plain values.
struct CirraneParamSpec
{
    const char* name;
    const char* unit;
    double defaultValue, min, max, step;
};

// The plug-in's user parameters in index order: the one table that the plug-in
// class, the host adapters, the command-line tool and the tests read.
inline constexpr CirraneParamSpec kCirraneParams[] = {
    {"Azimuth", " ", 0.0, -180.0, 180.0, 0.1},
    {"Elevation", " ", 0.0, -90.0, 40.0, 0.1},
    {"SourceWidth", " ", 1.0, 1.0, 90.0, 0.1},
    {"Gain", "dB", 0.0, -12.0, 12.0, 0.1},
};
inline constexpr int kCirraneUserParams = static_cast<int>(sizeof(kCirraneParams) / sizeof(kCirraneParams[0]));

// Sets up the user parameters in slots 0 to kCirraneUserParams - 1 of a base
// with at least that many; later slots stay as constructed. Construction thread.
void SetUpCirraneParameters(IEffectBase& plug);
