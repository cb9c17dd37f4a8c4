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

namespace
{
// Paul Kellet's economy pinking filter: three one-pole sections and a direct path.
constexpr double kPoles[] = {0.99765, 0.96300, 0.57000};
constexpr double kGains[] = {0.0990460, 0.2965164, 1.0526913};
constexpr double kDirect = 0.1848;

double DecibelsToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The filter's output RMS for white noise of unit variance: the root of its
// impulse response's energy, sum over n of (direct [n = 0] + sum_k g_k p_k^n)^2.
double PinkFilterRms()
{
    double energy = kDirect * kDirect;
    for (int j = 0; j < 3; ++j)
    {
        energy += 2.0 * kDirect * kGains[j];
        for (int k = 0; k < 3; ++k)
            energy += kGains[j] * kGains[k] / (1.0 - kPoles[j] * kPoles[k]);
    }
    return std::sqrt(energy);
}

// Scales the signal down when its peak is above the ceiling, so that it is at it.
void LimitPeak(std::vector<double>& signal, double ceiling)
{
    double peak = 0.0;
    for (const double s : signal)
        peak = std::max(peak, std::fabs(s));
    if (peak > ceiling)
        for (double& s : signal)
            s *= ceiling / peak;
}
}

std::vector<double> PinkNoise(int64_t frames, int sampleRate, uint32_t seed)
{
    (void)sampleRate;  // the filter's pole set is close enough to pink from 8 to 384 kHz for test use
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> white(-1.0, 1.0);
    // Uniform white noise in [-1, 1] has a variance of 1/3.
    const double scale = DecibelsToGain(kPinkRmsDb) / (PinkFilterRms() / std::sqrt(3.0));
    std::vector<double> out(static_cast<size_t>(frames));
    double b[3] = {0.0, 0.0, 0.0};
    for (double& s : out)
    {
        const double w = white(rng);
        double sum = w * kDirect;
        for (int k = 0; k < 3; ++k)
        {
            b[k] = kPoles[k] * b[k] + w * kGains[k];
            sum += b[k];
        }
        s = sum * scale;
    }
    return out;
}

std::vector<double> ClickTrain(int64_t frames, int sampleRate, double period)
{
    std::vector<double> out(static_cast<size_t>(frames), 0.0);
    const int64_t step = std::max<int64_t>(1, std::llround(period * sampleRate));
    for (int64_t f = 0; f < frames; f += step)
        out[static_cast<size_t>(f)] = kClickAmplitude;
    return out;
}

std::vector<double> DemoSignal(int64_t frames, int sampleRate)
{
    std::vector<double> out = PinkNoise(frames, sampleRate, 7);
    const int64_t period = sampleRate / 4;  // four bursts a second
    const int64_t burst = sampleRate / 10;
    const double noiseGain = DecibelsToGain(kDemoLevelDb - kPinkRmsDb);
    const double click = DecibelsToGain(kDemoLevelDb);
    for (int64_t f = 0; f < frames; ++f)
    {
        const int64_t phase = f % period;
        double envelope = 0.0;
        if (phase < burst)
            envelope = std::exp(-6.0 * static_cast<double>(phase) / static_cast<double>(burst));
        out[static_cast<size_t>(f)] *= noiseGain * envelope;
        if (phase == 0)
            out[static_cast<size_t>(f)] += click;
    }
    return out;
}

std::vector<double> MakeSignal(SignalKind kind, int64_t frames, int sampleRate)
{
    std::vector<double> out;
    switch (kind)
    {
    case SignalKind::kPink: out = PinkNoise(frames, sampleRate, 1); break;
    case SignalKind::kClicks: out = ClickTrain(frames, sampleRate, 0.5); break;
    case SignalKind::kDemo: out = DemoSignal(frames, sampleRate); break;
    }
    // The levels above keep each kind well below the ceiling; this holds it at any length.
    LimitPeak(out, DecibelsToGain(kSignalCeilingDb));
    return out;
}
