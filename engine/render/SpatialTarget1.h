#pragma once

// Seconds: the largest travel time of the sound to one ear relative to the
// head's centre, either way (a head of about 22 cm, the source on one side).
inline constexpr double kMaxInterauralSeconds = 0.0013;

// One block's direction for the time-aligned renderer, as the head model gives it.
struct SpatialTarget1
{
    double elevation = 0.0;  // data elevation E, degrees, as IResponseSource1 takes it
    double azimuth = 0.0;    // data azimuth A, degrees
    // Per ear: seconds of travel relative to the head's centre (negative:
    // earlier); clamped to +-kMaxInterauralSeconds.
    double interaural[2] = {};
};
