/*
 * Measures finished signals, either by summing the transform directly at single frequencies or by
 * a windowed FFT over the whole length. BandLevelDb averages the squared magnitudes MagnitudeAt
 * returns, and MagnitudeAt costs one step per sample, so running a long response through
 * TrimmedResponse first makes both cheaper. The two results in dB keep a tiny floor inside the
 * logarithm, so silence gives a finite number.
 */
#include "tests/support/Spectra.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

namespace
{
constexpr double kPi = 3.141592653589793;
}

double MagnitudeAt(const std::vector<double>& h, double rate, double f)
{
    // w turns by this fixed step from sample to sample, so sine and cosine are computed once per
    // call. At f = rate / 4 the step is a quarter turn backwards.
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * f / rate);
    std::complex<double> w = 1.0, sum = 0.0;
    for (double x : h)
    {
        sum += x * w;
        w *= step;
    }
    return std::abs(sum);
}

double BandLevelDb(const std::vector<double>& h, double rate, double f)
{
    double power = 0.0;
    constexpr int kPoints = 5;
    for (int i = 0; i < kPoints; ++i)
    {
        // The exponent is (i - 2) / 48, so the five points run from f * 2^(-1/24) to f * 2^(1/24),
        // evenly spaced in pitch with f itself in the middle.
        const double g = f * std::pow(2.0, (i - (kPoints - 1) / 2.0) / (12.0 * (kPoints - 1)));
        const double m = MagnitudeAt(h, rate, g);
        power += m * m;
    }
    return 10.0 * std::log10(power / kPoints + 1e-30);
}

std::vector<double> TrimmedResponse(const std::vector<double>& y, double floor)
{
    double peak = 0.0;
    for (double v : y)
        peak = std::max(peak, std::fabs(v));
    const double level = floor * peak;
    size_t first = 0, last = y.size();
    // Only the two ends are cut; quiet samples between louder ones stay. An all-zero response has
    // level 0 and every sample passes the <= test, so the result is empty.
    while (first < last && std::fabs(y[first]) <= level)
        ++first;
    while (last > first && std::fabs(y[last - 1]) <= level)
        --last;
    return {y.begin() + static_cast<std::ptrdiff_t>(first), y.begin() + static_cast<std::ptrdiff_t>(last)};
}

double EnergyAwayFromToneDb(const std::vector<double>& x, double rate, double toneHz, double guardHz)
{
    const int n = static_cast<int>(x.size());
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * kPi * i / n;
        in[static_cast<size_t>(i)] =
            x[static_cast<size_t>(i)] *
            (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
    }
    // A real input of n samples has n / 2 + 1 distinct bins. The input is filled before planning,
    // which is allowed because FFTW_ESTIMATE leaves the arrays untouched; a measuring plan would
    // overwrite them.
    std::vector<fftw_complex> spectrum(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double total = 0.0, away = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const fftw_complex& bin = spectrum[static_cast<size_t>(k)];
        const double e = bin[0] * bin[0] + bin[1] * bin[1];
        total += e;
        // Bin k lies at k * rate / n Hz: 4800 samples at 48000 Hz put the bins 10 Hz apart. A bin
        // exactly guardHz away still counts as the tone.
        if (std::fabs(k * rate / n - toneHz) > guardHz)
            away += e;
    }
    return 10.0 * std::log10(std::max(away, 1e-300) / std::max(total, 1e-300));
}
