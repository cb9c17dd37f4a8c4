#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/hrtf/ResponseSource1.h"
#include "engine/render/SpatialRenderer1.h"

// Response sources made up for the renderer's tests, and the renderer's
// output written out the slow way.

// Every direction and ear has its own response, the same each time it is
// asked for; nothing precedes the onset at kAlignedOnsetSeconds (a whole
// number of samples at the rates the tests use). BuildResponse allocates
// nothing once out has room.
class FakeSource : public IResponseSource1
{
public:
    enum class Shape
    {
        kNoise,    // decaying noise from the onset on, unit energy
        kImpulse,  // one sample at the onset: 1 + azimuth / 360
    };
    FakeSource(double sampleRate, int length, Shape shape, uint32_t seed = 1);

    double SampleRate() const override { return mRate; }
    int Length() const override { return mLength; }
    bool BuildResponse(SampleBuf& out, int ear, double E, double A) const override;

    std::vector<double> Response(int ear, double E, double A) const;
    int Onset() const;

private:
    double mRate;
    int mLength;
    Shape mShape;
    uint32_t mSeed;
};

// What a host run gave, with the direction each block took.
struct RendererRun
{
    std::vector<double> ears[2];
    // The target of the call that brought each block's first frame.
    std::vector<SpatialTarget1> blockTargets;
};

// Feeds the input in calls of the given lengths (repeated as needed, the
// last one cut short), call c carrying targetOf(c).
template <typename TargetOf>
RendererRun RenderInCalls(SpatialRenderer1& renderer, const std::vector<double>& input, const std::vector<int>& calls,
                          TargetOf targetOf)
{
    RendererRun run;
    for (std::vector<double>& ear : run.ears)
        ear.assign(input.size(), 0.0);
    size_t pos = 0;
    for (int call = 0; pos < input.size(); ++call)
    {
        const size_t n =
            std::min(static_cast<size_t>(calls[static_cast<size_t>(call) % calls.size()]), input.size() - pos);
        const SpatialTarget1 target = targetOf(call);
        for (size_t frame = pos; frame < pos + n; ++frame)
            if (frame % SpatialRenderer1::kBlockLength == 0)
                run.blockTargets.push_back(target);
        double* out[2] = {run.ears[0].data() + pos, run.ears[1].data() + pos};
        renderer.Process(input.data() + pos, out, 2, static_cast<int>(n), target);
        pos += n;
    }
    return run;
}

// The convolved stream one ear should hear before its delay: block b of the
// input convolved with responses[b], crossfaded linearly across the block
// from responses[b - 1] where the two differ (block 0 starts with its own).
std::vector<double> CrossfadedConvolution(const std::vector<double>& input,
                                          const std::vector<std::vector<double>>& responses);
// x delayed by `delay` samples: whole delays exactly, fractions through the
// band-limited impulse of the renderer's delay line (SincTable1::ExactTaps).
std::vector<double> Delayed(const std::vector<double>& x, double delay);
// Sample t of Delayed(x, delay) alone.
double DelayedAt(const std::vector<double>& x, size_t t, double delay);
