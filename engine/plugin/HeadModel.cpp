/*
 * Places the source on a sphere around the head, then divides straight-line distances by the speed
 * of sound, ignoring the head's obstruction.
 */
#include "engine/plugin/HeadModel.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kSourceDistance = 1.4;  // m
constexpr double kEarOffset = 0.11;      // m from the head centre
constexpr double kSpeedOfSound = 340.0;  // m/s
}

EarDelays ComputeEarDelays(double smoothedAzimuth, double dataElevation, double width)
{
    double x = smoothedAzimuth - 180.0;
    if (x < 0.0)
        x += 360.0;
    // Adding 360 to a tiny negative x can round to 360 itself; this folds it to 0.
    const double a = std::fmod(x, 360.0);

    const double theta = (a - 90.0) * kPi / 180.0;
    const double phi = (dataElevation - 90.0) * kPi / 180.0;
    // Azimuth a = 90 at elevation 0 gives sx = 1.4, so d1 = 1.29 and d0 = 1.51.
    const double sx = -kSourceDistance * std::cos(theta) * std::sin(phi);
    const double sy = -kSourceDistance * std::sin(theta) * std::sin(phi);
    const double sz = -kSourceDistance * std::cos(phi);

    const double d0 = std::sqrt((-kEarOffset - sx) * (-kEarOffset - sx) + sy * sy + sz * sz);
    const double d1 = std::sqrt((kEarOffset - sx) * (kEarOffset - sx) + sy * sy + sz * sz);
    // Width 1 gives k = 1, width 90 gives 4, stretching the interaural difference equally.
    const double k = 1.0 + 3.0 * (width - 1.0) / 89.0;
    return {a, d0 / kSpeedOfSound * k, d1 / kSpeedOfSound * k, kSourceDistance / kSpeedOfSound * k};
}
