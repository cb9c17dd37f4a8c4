#include "engine/render/SincTable1.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kHalf = SincTable1::kTaps / 2;

// The modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 200 && term > 1e-21 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// The kernel at t samples from its centre; zero from kHalf on. The window
// less its value at the ends, rescaled, meets zero with no step, so that the
// far side lobes (what a moving delay turns into sidebands) fall off fast.
double Kernel(double t)
{
    const double r = t / kHalf;
    if (std::fabs(r) >= 1.0)
        return 0.0;
    const double edge = BesselI0(SincTable1::kKaiserBeta);
    const double window = (BesselI0(SincTable1::kKaiserBeta * std::sqrt(1.0 - r * r)) - 1.0) / (edge - 1.0);
    const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    return sinc * window;
}
}

const SincTable1& SincTable1::Shared()
{
    static const SincTable1 table;
    return table;
}

SincTable1::SincTable1() : mRows(static_cast<size_t>(kPhases + 1) * kTaps)
{
    for (int phase = 0; phase <= kPhases; ++phase)
        ExactTaps(static_cast<double>(phase) / kPhases, mRows.data() + static_cast<size_t>(phase) * kTaps);
}

void SincTable1::ExactTaps(double fraction, double* taps)
{
    // Whole fractions are exact copies (sin(pi k) is not exactly 0 in doubles).
    if (fraction <= 0.0 || fraction >= 1.0)
    {
        for (int j = 0; j < kTaps; ++j)
            taps[j] = 0.0;
        taps[fraction >= 1.0 ? kHalf - 1 : kHalf] = 1.0;
        return;
    }
    // Tap j weighs the sample kHalf - j before the whole delay.
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j)
    {
        taps[j] = Kernel(kHalf - j - fraction);
        sum += taps[j];
    }
    for (int j = 0; j < kTaps; ++j)
        taps[j] /= sum;
}
