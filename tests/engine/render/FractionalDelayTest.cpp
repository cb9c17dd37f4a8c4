#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "engine/convolution/FftPlans1.h"
#include "engine/render/FractionalDelay1.h"
#include "engine/render/SincTable1.h"

// The delay line alone: its frequency response at steady delays, and what a
// moving delay adds to a tone.
namespace
{
constexpr double kPi = 3.141592653589793;

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 300; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser window of beta 20, whose side lobes lie far below anything measured here.
std::vector<double> AnalysisWindow(int n)
{
    std::vector<double> window(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double r = 2.0 * i / (n - 1) - 1.0;
        window[static_cast<size_t>(i)] = BesselI0(20.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(20.0);
    }
    return window;
}

// Magnitudes of the spectrum of x[0 .. window size) under the window.
std::vector<double> Spectrum(const double* x, const std::vector<double>& window)
{
    const int n = static_cast<int>(window.size());
    SampleBuf windowed;
    windowed.Resize(n);
    for (int i = 0; i < n; ++i)
        windowed[i] = x[i] * window[static_cast<size_t>(i)];
    ComplexBuf bins;
    bins.Resize(n / 2 + 1);
    FftPlans1::PrepareReal(n);
    FftPlans1::RealForward(windowed.Data(), bins.Data(), n);
    std::vector<double> magnitudes(static_cast<size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        magnitudes[static_cast<size_t>(k)] = std::hypot(bins[k].re, bins[k].im);
    return magnitudes;
}
}

// Any fraction, between table rows too: within 0.1 dB of flat up to 0.9 of
// the Nyquist frequency, and a whole delay is a plain copy.
TEST(FractionalDelay, FlatWithinATenthOfADecibelToNineTenthsOfNyquist)
{
    const double fractions[] = {0.0, 0.05, 0.25, 0.5, 0.5 + 0.3 / SincTable1::kPhases, 0.77, 0.999, 0.99995};
    for (double fraction : fractions)
    {
        FractionalDelay1 line;
        line.Prepare(64.0, 128);
        std::vector<double> impulse(128, 0.0), out(128);
        impulse[0] = 1.0;
        const double delay = 30.0 + fraction;
        line.Process(impulse.data(), out.data(), 128, delay, delay);
        double worst = 0.0;
        for (int k = 0; k <= 300; ++k)
        {
            const double w = 0.9 * kPi * k / 300;
            std::complex<double> h = 0.0;
            for (int t = 0; t < 128; ++t)
                h += out[static_cast<size_t>(t)] * std::polar(1.0, -w * t);
            worst = std::max(worst, std::fabs(20.0 * std::log10(std::abs(h))));
        }
        EXPECT_LE(worst, 0.1) << "fraction " << fraction;
        if (fraction == 0.0)
        {
            for (int t = 0; t < 128; ++t)
                EXPECT_EQ(out[static_cast<size_t>(t)], t == 30 ? 1.0 : 0.0);
        }
    }
}

// A 4 kHz tone whose delay sweeps as in an orbit of 2 seconds (+-0.33 ms,
// sinusoidally), the delay ramping within calls of 16 frames: all that lies
// more than 100 Hz from the tone stays below -100 dB of it, in every stretch of
// the orbit.
TEST(FractionalDelay, SweepingDelayAddsNoSidebandsAwayFromTheTone)
{
    constexpr int kCall = 16;
    constexpr int kWindow = 32768;
    const std::vector<double> window = AnalysisWindow(kWindow);
    for (double rate : {44100.0, 48000.0, 192000.0})
    {
        const double depth = 0.00033 * rate;
        const double centre = FractionalDelay1::kMinDelay + depth + 1.0;
        auto delayAt = [&](int frame) { return centre + depth * std::sin(2.0 * kPi * frame / (2.0 * rate)); };
        const int frames = (static_cast<int>(2.0 * rate) + kWindow) / kCall * kCall;
        std::vector<double> tone(static_cast<size_t>(frames)), out(static_cast<size_t>(frames));
        for (int t = 0; t < frames; ++t)
            tone[static_cast<size_t>(t)] = std::sin(2.0 * kPi * 4000.0 * t / rate);
        FractionalDelay1 line;
        line.Prepare(centre + depth + 1.0, kCall);
        for (int t = 0; t < frames; t += kCall)
            line.Process(tone.data() + t, out.data() + t, kCall, delayAt(t), delayAt(t + kCall));

        double worst = -400.0;
        for (int start = kWindow / 4; start + kWindow <= frames; start += kWindow / 2)
        {
            const std::vector<double> spectrum = Spectrum(out.data() + start, window);
            double peak = 0.0, away = 0.0;
            for (size_t k = 0; k < spectrum.size(); ++k)
            {
                const double hz = static_cast<double>(k) * rate / kWindow;
                peak = std::max(peak, spectrum[k]);
                if (std::fabs(hz - 4000.0) > 100.0)
                    away = std::max(away, spectrum[k]);
            }
            worst = std::max(worst, 20.0 * std::log10(away / peak));
        }
        EXPECT_LT(worst, -100.0) << rate << " Hz";
        RecordProperty("sidebands_db_at_" + std::to_string(static_cast<int>(rate)), std::to_string(worst));
    }
}

// The table's rows against the closed form they sample, at fractions between rows.
TEST(FractionalDelay, InterpolatedRowsFollowTheClosedForm)
{
    const SincTable1& table = SincTable1::Shared();
    double worst = 0.0;
    std::vector<double> exact(SincTable1::kTaps);
    for (int i = 0; i < 4000; ++i)
    {
        const double fraction = (i + 0.5) / 4000.0;
        const double position = fraction * SincTable1::kPhases;
        const int phase = static_cast<int>(position);
        SincTable1::ExactTaps(fraction, exact.data());
        for (int j = 0; j < SincTable1::kTaps; ++j)
        {
            const double a = table.Row(phase)[j], b = table.Row(phase + 1)[j];
            worst = std::max(worst, std::fabs(a + (position - phase) * (b - a) - exact[static_cast<size_t>(j)]));
        }
    }
    EXPECT_LT(worst, 1e-6);
}
