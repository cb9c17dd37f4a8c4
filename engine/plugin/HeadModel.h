#pragma once

// The geometric head model: flight times of sound from a point 1.4 m away to
// ears 0.11 m either side of the head centre, scaled by the source width.
struct EarDelays
{
    double dataAzimuth;  // degrees, 0 (included) to 360 (excluded), data convention
    double t0;           // seconds, ear 0 (x = -0.11 m)
    double t1;           // seconds, ear 1 (x = +0.11 m)
    // Seconds, the flight time to the head's centre scaled like the ears'
    // (k * 1.4 m / 340 m/s): what both ears have in common.
    double centre;
};

// smoothedAzimuth is the negated Azimuth parameter, dataElevation the negated
// Elevation parameter (degrees), width the SourceWidth value (1 to 90).
EarDelays ComputeEarDelays(double smoothedAzimuth, double dataElevation, double width);
