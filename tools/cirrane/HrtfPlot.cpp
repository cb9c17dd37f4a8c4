#include "tools/cirrane/HrtfPlot.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "tools/cirrane/SignalRender.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kDataRate = 44100.0;  // Hz, the rate of the measured set
constexpr int kResponseFrames = 1024;  // at the data rate, as the plug-in places them
// The impulse comes this long after the transport starts, well past the
// start's fade-in, so the responses are those of steady playback.
int64_t LeadFrames(int sampleRate)
{
    return std::max<int64_t>(16384, sampleRate / 4);
}
constexpr double kMaxInterauralMs = 1.5;
// Kept before the impulse's frame: at High quality the time-aligned responses
// begin up to half the interaural delay before it.
int64_t KeptBeforeFrames(int sampleRate)
{
    return static_cast<int64_t>(std::ceil(5e-3 * sampleRate));
}

// Arrival of the left ear minus the right: the lag of the largest cross-correlation.
double InterauralTimeMs(const EarResponses& r, int sampleRate)
{
    const std::vector<double>& left = r.ear[0];
    const std::vector<double>& right = r.ear[1];
    const int n = static_cast<int>(std::min(left.size(), right.size()));
    // At 48000 Hz this searches 72 frames either way.
    const int maxLag = static_cast<int>(kMaxInterauralMs * 1e-3 * sampleRate);
    double best = -1.0;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        // The start and end conditions keep both i and i + lag inside the responses for negative
        // and positive lags. A best lag of 10 means the left ear follows the right by 10 frames,
        // about 0.21 ms at 48000 Hz.
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i)
            sum += right[i] * left[i + lag];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return 1e3 * bestLag / sampleRate;
}

double Energy(const std::vector<double>& x)
{
    double e = 0.0;
    for (double v : x)
        e += v * v;
    return e;
}

double LevelDb(double energy)
{
    return 10.0 * std::log10(std::max(energy, 1e-30));
}

// Evaluates the Fourier sum at one frequency, which need not fall on an FFT bin. turn advances by
// one fixed rotation per sample, so no sine or cosine is computed inside the loop.
double MagnitudeDb(const std::vector<double>& h, double frequency, int sampleRate)
{
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * frequency / sampleRate);
    std::complex<double> turn = 1.0, sum = 0.0;
    for (double v : h)
    {
        sum += v * turn;
        turn *= step;
    }
    return 20.0 * std::log10(std::max(std::abs(sum), 1e-15));
}
}

EarResponses RenderDirection(IEffectBase& plug, double azimuth, double elevation, int sampleRate)
{
    RenderSettings settings;
    settings.parameters.azimuth = azimuth;
    settings.parameters.elevation = elevation;
    settings.parameters.width = 1.0;
    settings.parameters.gain = 0.0;
    settings.blockSize = 1024;
    // Room for the resampled response behind the largest head-model delay.
    const int64_t frames = 2 * static_cast<int64_t>(std::ceil(kResponseFrames * sampleRate / kDataRate)) + 1024;
    const int64_t lead = LeadFrames(sampleRate);
    auto ears = RenderSignal(
        plug, settings, sampleRate, lead + frames, [lead](int64_t frame) { return frame == lead ? 1.0 : 0.0; },
        lead - KeptBeforeFrames(sampleRate));
    EarResponses out;
    out.ear[0] = std::move(ears[0]);
    out.ear[1] = std::move(ears[1]);
    return out;
}

HrtfPlotSeries ComputeHrtfPlotSeries(IEffectBase& plug, double elevation, int sampleRate)
{
    HrtfPlotSeries series;
    series.elevation = elevation;
    series.sampleRate = sampleRate;
    // Both -180 and 180 are rendered, though they are the same direction, so the curve reaches
    // both edges of the plot.
    for (int azimuth = -180; azimuth <= 180; azimuth += 5)
    {
        const EarResponses r = RenderDirection(plug, azimuth, elevation, sampleRate);
        series.interaural.push_back(
            {double(azimuth), InterauralTimeMs(r, sampleRate), LevelDb(Energy(r.ear[1])) - LevelDb(Energy(r.ear[0]))});
    }

    // Stays below half the sample rate: at 44100 Hz the top is 19845 Hz, at 48000 Hz it is 20000
    // Hz.
    const double low = 100.0, high = std::min(20000.0, 0.45 * sampleRate);
    constexpr int kPoints = 120;
    for (int i = 0; i < kPoints; ++i)
        series.frequencies.push_back(low * std::pow(high / low, i / double(kPoints - 1)));
    // This order is also the order of the panels in the picture: front, right, behind, left.
    for (double azimuth : {180.0, 90.0, 0.0, -90.0})
    {
        const EarResponses r = RenderDirection(plug, azimuth, elevation, sampleRate);
        EarMagnitudes m;
        m.azimuth = azimuth;
        for (int ear = 0; ear < 2; ++ear)
            for (double f : series.frequencies)
                m.db[ear].push_back(MagnitudeDb(r.ear[ear], f, sampleRate));
        series.magnitudes.push_back(std::move(m));
    }
    return series;
}
