#pragma once

#include <vector>

// Head-related impulse responses as measured, before they become a data
// folder. Directions are in the data folder's convention: azimuth in degrees
// clockwise from the front (90 is to the right), elevation in degrees (90 is
// overhead).
struct Measurement
{
    double azimuth = 0.0;        // 0 (included) to 360 (excluded)
    double elevation = 0.0;      // -90 to 90
    double distance = 0.0;       // metres
    std::vector<double> ear[2];  // [0] left ear, [1] right ear, same length
};

struct MeasuredSet
{
    double sampleRate = 0.0;  // Hz
    std::vector<Measurement> measurements;
};
