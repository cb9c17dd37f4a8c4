/*
 * Computes the low-pass coefficients, already divided by a0 so that the recursion needs no
 * division; the filter's history is left untouched.
 */
#include "engine/hrtf/LowpassBiquad1.h"

namespace
{
constexpr double kPi = 3.141592653589793;
}

void LowpassBiquad1::Design(double cutoff, double q)
{
    const double w0 = kPi * cutoff;
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    mB0 = (1.0 - cosW) / 2.0 / a0;
    mB1 = (1.0 - cosW) / a0;
    mB2 = mB0;
    mA1 = -2.0 * cosW / a0;
    mA2 = (1.0 - alpha) / a0;
}
