// Costs per block of 1024 samples (reported per sample as "per_sample"): the bare transforms
// the block-transform algorithm needs, one convolver with a static response, and both ears'
// crossfading pairs in the engine's steady state (a fresh response before every block).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/convolution/BufProcessObjSmooth2.h"
#include "engine/convolution/CirraneConvolver.h"
#include "engine/convolution/FftPlans1.h"
#include "tests/support/Signals.h"

namespace
{
constexpr int kN = 1024;

// A 128-tap response at `delay` inside 1024 samples at 44.1 kHz, stretched to `rate` by
// linear interpolation and low-passed (a decaying tail), padded to a power of two.
SampleBuf EngineResponse(uint32_t seed, int delay, double rate)
{
    std::vector<double> placed(1024, 0.0);
    const std::vector<double> hrir = WhiteNoise(128, seed, 0.8);
    for (size_t i = 0; i < hrir.size(); ++i)
        placed[static_cast<size_t>(delay) + i] = hrir[i] * std::exp(-static_cast<double>(i) / 18.0);
    const double ratio = 44100.0 / rate;
    const int count = static_cast<int>(1024.0 / ratio);
    SampleBuf out;
    AppendZeros(out, NextPow2(count));
    double y1 = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double p = i * ratio;
        const int k = static_cast<int>(p);
        const double x = k + 1 < 1024 ? placed[static_cast<size_t>(k)] * (1.0 - (p - k)) +
                                            placed[static_cast<size_t>(k) + 1] * (p - k)
                                      : 0.0;
        y1 = ratio < 1.0 ? 0.6 * x + 0.4 * y1 : x;
        out[i] = std::fabs(y1) < 1e-300 ? 0.0 : y1;
    }
    return out;
}

void PerSample(benchmark::State& state)
{
    state.counters["per_sample"] =
        benchmark::Counter(kN, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One forward and one inverse complex transform of M points: one convolver's block, literally.
void BareComplexTransforms(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    FftPlans1::Init();
    ComplexBuf bins;
    ComplexBuf spectrum;
    bins.Resize(m);
    spectrum.Resize(m);
    const std::vector<double> x = WhiteNoise(m, 1);
    for (int i = 0; i < m; ++i)
        bins[i] = {x[static_cast<size_t>(i)], 0.0};
    for (auto _ : state)
    {
        FftPlans1::Forward(bins.Data(), spectrum.Data(), m);
        FftPlans1::Inverse(spectrum.Data(), bins.Data(), m);
        benchmark::DoNotOptimize(bins.Data());
    }
    PerSample(state);
}
BENCHMARK(BareComplexTransforms)->Arg(2048)->Arg(4096)->Arg(8192);

// One forward and one inverse real transform of 2N points: the partitioned algorithm's pair.
void BareRealTransforms(benchmark::State& state)
{
    const int m = static_cast<int>(state.range(0));
    FftPlans1::Init();
    std::vector<double> x = WhiteNoise(m, 2);
    ComplexBuf bins;
    bins.Resize(m / 2 + 1);
    for (auto _ : state)
    {
        FftPlans1::RealForward(x.data(), bins.Data(), m);
        FftPlans1::RealInverse(bins.Data(), x.data(), m);
        benchmark::DoNotOptimize(x.data());
    }
    PerSample(state);
}
BENCHMARK(BareRealTransforms)->Arg(2048);

// One convolver, static dense response of range(0) samples; range(1) 1 = block transform.
void Convolver(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    CirraneConvolver c(kN, true, true, false);
    c.UseBlockTransform(state.range(1) != 0);
    const std::vector<double> h = WhiteNoise(length, 3, 0.1);
    SampleBuf response;
    response.Append(h.data(), length);
    c.SetResponse(&response);
    const std::vector<double> input = WhiteNoise(64 * kN, 4);
    std::vector<double> out(kN);
    size_t pos = 0;
    for (auto _ : state)
    {
        c.Process(input.data() + pos, out.data(), kN);
        pos = (pos + kN) % input.size();
        benchmark::DoNotOptimize(out.data());
    }
    PerSample(state);
    state.SetLabel(state.range(1) ? "block transform" : "partitioned");
}
BENCHMARK(Convolver)->ArgsProduct({{1024, 2048, 4096}, {1, 0}});

// Both ears' pairs as the engine drives them at a sample rate: a fresh response (moving
// delay) copied in before every block, both ears convolving the same mono block.
// range(0): sample rate; range(1) 1 = block transform.
void EarPairs(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool blockTransform = state.range(1) != 0;
    const int bufferSize = static_cast<int>(std::ceil(rate / 44100.0)) * kN;
    std::unique_ptr<BufProcessObjSmooth2> ears[2];
    for (auto& ear : ears)
    {
        auto* a = new CirraneConvolver(kN, true, true, false);
        auto* b = new CirraneConvolver(kN, true, true, false);
        a->UseBlockTransform(blockTransform);
        b->UseBlockTransform(blockTransform);
        ear = std::make_unique<BufProcessObjSmooth2>(a, b, kN);
        ear->Reset(bufferSize);
    }
    std::vector<SampleBuf> responses;
    for (uint32_t i = 0; i < 64; ++i)
        responses.push_back(EngineResponse(i, 180 + static_cast<int>(i) * 9, rate));
    const std::vector<double> input = WhiteNoise(64 * kN, 5);
    std::vector<double> out[2] = {std::vector<double>(kN), std::vector<double>(kN)};
    size_t block = 0;
    for (auto _ : state)
    {
        const double* mono = input.data() + (block % 64) * kN;
        for (int ear = 0; ear < 2; ++ear)
        {
            ears[ear]->SetResponseCopy(responses[(block + static_cast<size_t>(ear) * 7) % responses.size()]);
            ears[ear]->Process(mono, out[ear].data(), kN);
        }
        ++block;
        benchmark::DoNotOptimize(out[0].data());
    }
    PerSample(state);
    state.SetLabel(blockTransform ? "block transform" : "partitioned");
}
BENCHMARK(EarPairs)->ArgsProduct({{44100, 48000, 96000}, {1, 0}});
}

BENCHMARK_MAIN();
