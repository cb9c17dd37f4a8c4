/*
 * Makes repeatable impulse responses for renderer tests and computes reference outputs by plain
 * time-domain sums. A response follows from the source's settings, the ear and the angles alone,
 * so a test can rebuild it with Response and hand it to CrossfadedConvolution. The delay functions
 * use the closed-form taps of SincTable1, not its stored rows.
 */
#include "tests/engine/render/RenderFakes.h"

#include <cmath>
#include <cstring>

#include "engine/render/SincTable1.h"

namespace
{
// One SplitMix64 step, used both to hash seed and direction and to advance the noise; the added
// constant keeps 0 from mapping to 0.
uint64_t Mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The exact bit pattern, so that even the smallest change of an angle gives different noise.
uint64_t Bits(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
}

FakeSource::FakeSource(double sampleRate, int length, Shape shape, uint32_t seed)
    : mRate(sampleRate), mLength(length), mShape(shape), mSeed(seed)
{
}

int FakeSource::Onset() const
{
    return static_cast<int>(std::lround(kAlignedOnsetSeconds * mRate));
}

bool FakeSource::BuildResponse(SampleBuf& out, int ear, double E, double A) const
{
    out.Resize(mLength, false);
    if (out.Size() != mLength)
        return false;
    double* h = out.Data();
    ClearSamples(h, mLength);
    const int onset = Onset();
    if (mShape == Shape::kImpulse)
    {
        // The height tells the azimuth: A = 90 gives 1.25. Ear and E leave no trace in this shape.
        h[onset] = 1.0 + A / 360.0;
        return true;
    }
    uint64_t state = Mix(Mix(Mix(mSeed + 7919ull * static_cast<uint64_t>(ear)) ^ Bits(E)) ^ Bits(A));
    double energy = 0.0;
    const double decay = 0.25 * (mLength - onset);
    for (int i = onset; i < mLength; ++i)
    {
        state = Mix(state);
        // The top 53 bits fit a double exactly: first [0, 1), then stretched to [-1, 1).
        const double uniform = static_cast<double>(state >> 11) * 0x1.0p-53 * 2.0 - 1.0;
        h[i] = uniform * std::exp(-(i - onset) / decay);
        energy += h[i] * h[i];
    }
    // Scaled to unit energy, so that another ear or direction does not change the level.
    for (int i = onset; i < mLength; ++i)
        h[i] /= std::sqrt(energy);
    return true;
}

std::vector<double> FakeSource::Response(int ear, double E, double A) const
{
    SampleBuf buf;
    buf.Reserve(mLength);
    BuildResponse(buf, ear, E, A);
    return std::vector<double>(buf.Data(), buf.Data() + buf.Size());
}

std::vector<double> CrossfadedConvolution(const std::vector<double>& input,
                                          const std::vector<std::vector<double>>& responses)
{
    const int n = SpatialRenderer1::kBlockLength;
    // Sums over the whole past input, so after a switch the earlier input is heard through the new
    // response too.
    auto convolvedAt = [&](const std::vector<double>& h, size_t t) {
        double sum = 0.0;
        for (size_t j = 0; j < h.size() && j <= t; ++j)
            sum += h[j] * input[t - j];
        return sum;
    };
    std::vector<double> out(input.size(), 0.0);
    for (size_t t = 0; t < input.size(); ++t)
    {
        const size_t block = t / n;
        const std::vector<double>& now = responses[std::min(block, responses.size() - 1)];
        const double y = convolvedAt(now, t);
        if (block == 0 || responses[block - 1] == now)
        {
            out[t] = y;
            continue;
        }
        // w is 0 at the block's first frame, where the old response still sounds alone, and (n -
        // 1) / n at its last.
        const double w = static_cast<double>(t % n) / n;
        out[t] = convolvedAt(responses[block - 1], t) * (1.0 - w) + y * w;
    }
    return out;
}

std::vector<double> Delayed(const std::vector<double>& x, double delay)
{
    const int half = SincTable1::kTaps / 2;
    const double whole = std::floor(delay);
    std::vector<double> taps(SincTable1::kTaps);
    SincTable1::ExactTaps(delay - whole, taps.data());
    std::vector<double> out(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (int j = 0; j < SincTable1::kTaps; ++j)
        {
            // A delay of 30.25 gives whole = 30 and the taps for 0.25; tap j = half then reads x[t
            // - 30]. Signed, as frames before the start come out negative and count as silence.
            const long source = static_cast<long>(t) - static_cast<long>(whole) - half + j;
            if (source >= 0 && source < static_cast<long>(x.size()))
                out[t] += taps[static_cast<size_t>(j)] * x[static_cast<size_t>(source)];
        }
    return out;
}

// The same sum as Delayed for a single frame, so that each frame can have its own delay.
double DelayedAt(const std::vector<double>& x, size_t t, double delay)
{
    const int half = SincTable1::kTaps / 2;
    const double whole = std::floor(delay);
    std::vector<double> taps(SincTable1::kTaps);
    SincTable1::ExactTaps(delay - whole, taps.data());
    double sum = 0.0;
    for (int j = 0; j < SincTable1::kTaps; ++j)
    {
        const long source = static_cast<long>(t) - static_cast<long>(whole) - half + j;
        if (source >= 0 && source < static_cast<long>(x.size()))
            sum += taps[static_cast<size_t>(j)] * x[static_cast<size_t>(source)];
    }
    return sum;
}
