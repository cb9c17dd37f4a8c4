/*
 * Generates mono buffers of doubles, one sample per frame, for a named kind of signal. MakeSignal
 * picks the generator and fixes its seed or click period, and DemoSignal reshapes a PinkNoise
 * buffer in place. The functions share no state, so calls may come in any order.
 */
#include "tools/cirrane/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <random>

// Matching is case-sensitive; on false, kind keeps the caller's value.
bool ParseSignalKind(const std::string& name, SignalKind& kind)
{
    if (name == "pink")
        kind = SignalKind::kPink;
    else if (name == "clicks")
        kind = SignalKind::kClicks;
    else if (name == "demo")
        kind = SignalKind::kDemo;
    else
        return false;
    return true;
}

std::vector<double> PinkNoise(int64_t frames, int sampleRate, uint32_t seed)
{
    (void)sampleRate;  // the filter's pole set is close enough to pink from 8 to 384 kHz for test use
    std::mt19937 rng(seed);
    // The standard fixes mt19937's sequence but not this mapping, so samples can differ between
    // standard libraries.
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    std::vector<double> out(static_cast<size_t>(frames));
    // Paul Kellet's economy pinking filter on white noise.
    double b0 = 0, b1 = 0, b2 = 0;
    for (double& s : out)
    {
        const double w = white(rng);
        // Slowest pole: about 425 samples of memory, so the low end builds up from zero at the
        // start.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        s = (b0 + b1 + b2 + w * 0.1848) * 0.11;
    }
    return out;
}

std::vector<double> ClickTrain(int64_t frames, int sampleRate, double period)
{
    std::vector<double> out(static_cast<size_t>(frames), 0.0);
    // At least one frame, or a period rounding to zero would never advance the loop.
    const int64_t step = std::max<int64_t>(1, std::llround(period * sampleRate));
    for (int64_t f = 0; f < frames; f += step)
        out[static_cast<size_t>(f)] = 0.5;
    return out;
}

std::vector<double> DemoSignal(int64_t frames, int sampleRate)
{
    std::vector<double> out = PinkNoise(frames, sampleRate, 7);
    const int64_t period = sampleRate / 4;  // four bursts a second
    const int64_t burst = sampleRate / 10;
    for (int64_t f = 0; f < frames; ++f)
    {
        const int64_t phase = f % period;
        double envelope = 0.0;
        // Decays from 1 to about e^-6 (0.0025), so the cut to silence is small. At 48000 Hz, noise
        // fills frames 0 to 4799 of each 12000.
        if (phase < burst)
            envelope = std::exp(-6.0 * static_cast<double>(phase) / static_cast<double>(burst));
        out[static_cast<size_t>(f)] *= 2.0 * envelope;
        if (phase == 0)
            out[static_cast<size_t>(f)] += 0.4;
    }
    return out;
}

std::vector<double> MakeSignal(SignalKind kind, int64_t frames, int sampleRate)
{
    switch (kind)
    {
    case SignalKind::kPink: return PinkNoise(frames, sampleRate, 1);
    case SignalKind::kClicks: return ClickTrain(frames, sampleRate, 0.5);
    case SignalKind::kDemo: break;
    }
    return DemoSignal(frames, sampleRate);
}
