// Cost of the time-aligned renderer (SpatialRenderer1) at 48 kHz, both ears:
// per 1024-frame block on the direct path, and the worst single 64-frame call
// on the short-block path, for a still and an orbiting source (one turn in
// 2 s, a response and delays of its own every block). Responses of 150
// samples (a 128-tap 44.1 kHz response brought to 48 kHz and aligned) and
// 1300 (the same with an equaliser).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/hrtf/ResponseSource1.h"
#include "engine/render/SpatialRenderer1.h"
#include "tests/support/Signals.h"

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;
constexpr int kN = SpatialRenderer1::kBlockLength;

// One response per degree of azimuth and ear, decaying noise from the onset
// on, made up front: a build costs a copy, so the figures are the renderer's.
class TableSource : public IResponseSource1
{
public:
    explicit TableSource(int length) : mLength(length), mTable(static_cast<size_t>(720 * length), 0.0)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        const int onset = static_cast<int>(kAlignedOnsetSeconds * kRate);
        for (int r = 0; r < 720; ++r)
            for (int i = onset; i < length; ++i)
                mTable[static_cast<size_t>(r) * length + static_cast<size_t>(i)] =
                    noise(rng) * std::exp(-(i - onset) / (0.2 * length));
    }
    double SampleRate() const override { return kRate; }
    int Length() const override { return mLength; }
    bool BuildResponse(SampleBuf& out, int ear, double, double A) const override
    {
        out.Resize(mLength, false);
        const int degree = static_cast<int>(std::lround(A)) % 360;
        std::memcpy(out.Data(), mTable.data() + static_cast<size_t>(ear * 360 + degree) * static_cast<size_t>(mLength),
                    sizeof(double) * static_cast<size_t>(mLength));
        return true;
    }

private:
    int mLength;
    std::vector<double> mTable;
};

// The target of block `block`: still, or orbiting once in 2 s.
SpatialTarget1 TargetAt(long block, bool moving)
{
    SpatialTarget1 t;
    t.azimuth = 90.0;
    t.interaural[0] = -0.00033;
    t.interaural[1] = 0.00033;
    if (moving)
    {
        const double phase = 2.0 * kPi * static_cast<double>(block) * kN / (2.0 * kRate);
        t.azimuth = std::fmod(static_cast<double>(block) * 360.0 * kN / (2.0 * kRate), 360.0);
        t.interaural[0] = -0.00033 * std::sin(phase);
        t.interaural[1] = 0.00033 * std::sin(phase);
    }
    return t;
}

// args: response length, moving (0 or 1)
void BM_DirectBlock(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const bool moving = state.range(1) != 0;
    TableSource source(length);
    SpatialRenderer1 renderer;
    renderer.Prepare(kRate, kN, false, length);
    renderer.SetSource(&source);
    const std::vector<double> in = WhiteNoise<double>(kN, 3, 0.3);
    std::vector<double> left(kN), right(kN);
    double* out[2] = {left.data(), right.data()};
    long block = 0;
    for (auto _ : state)
    {
        renderer.Process(in.data(), out, 2, kN, TargetAt(block++, moving));
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["blocks_per_core"] =
        benchmark::Counter(static_cast<double>(kN) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// args: response length, moving. One iteration is a block of 16 calls; the
// counters give the worst single call (preemption included) and the 99th
// and 99.9th percentiles of all.
void BM_ShortBlockCalls(benchmark::State& state)
{
    constexpr int kCall = 64;
    const int length = static_cast<int>(state.range(0));
    const bool moving = state.range(1) != 0;
    TableSource source(length);
    SpatialRenderer1 renderer;
    renderer.Prepare(kRate, kCall, true, length);
    renderer.SetSource(&source);
    const std::vector<double> in = WhiteNoise<double>(kCall, 3, 0.3);
    std::vector<double> left(kCall), right(kCall);
    double* out[2] = {left.data(), right.data()};
    std::vector<double> calls;
    calls.reserve(1 << 20);
    long block = 0;
    for (auto _ : state)
    {
        const SpatialTarget1 target = TargetAt(block++, moving);
        for (int c = 0; c < kN / kCall; ++c)
        {
            const auto start = std::chrono::steady_clock::now();
            renderer.Process(in.data(), out, 2, kCall, target);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(left.data());
            if (calls.size() < calls.capacity())
                calls.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
    std::sort(calls.begin(), calls.end());
    if (!calls.empty())
    {
        state.counters["worst_call_us"] = calls.back();
        state.counters["p99_call_us"] = calls[calls.size() * 99 / 100];
        state.counters["p999_call_us"] = calls[calls.size() * 999 / 1000];
    }
}
}

BENCHMARK(BM_DirectBlock)
    ->ArgNames({"length", "moving"})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Args({1300, 0})
    ->Args({1300, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortBlockCalls)
    ->ArgNames({"length", "moving"})
    ->Args({150, 0})
    ->Args({150, 1})
    ->Args({1300, 0})
    ->Args({1300, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
