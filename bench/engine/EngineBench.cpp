// Cost of one plug-in instance per host block, through the driver as a host
// drives it: how many instances one core runs in real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "framework/ITransportSource.h"
#include "tests/support/Signals.h"

namespace
{
struct Playing : ITransportSource
{
    bool FillTransport(TransportInfo& info) override
    {
        info.playing = true;
        return true;
    }
};

// args: sample rate, block frames, orbiting (0 or 1)
void BM_InstanceBlock(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    const bool orbit = state.range(2) != 0;

    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_RESOURCE_DIR;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    Playing transport;
    IEffectDriver driver(*plug, ApiKind::kStandalone);
    driver.SetTransport(&transport);
    driver.Prepare(rate, frames, 1, 2);

    std::vector<float> in = WhiteNoise<float>(frames, 1, 0.3), left(frames), right(frames);
    const float* inputs[1] = {in.data()};
    float* outputs[2] = {left.data(), right.data()};
    double azimuth = 0.0;
    for (auto _ : state)
    {
        if (orbit)
        {
            azimuth = std::fmod(azimuth + 360.0 * frames / (rate * 10.0) + 180.0, 360.0) - 180.0;
            driver.SetParameter(0, azimuth);
        }
        driver.Process(inputs, outputs, frames, false);
        benchmark::DoNotOptimize(left.data());
    }
    // Seconds of audio per second of one core: how many instances it keeps up with in real time.
    state.counters["instances_per_core"] =
        benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
}
}

BENCHMARK(BM_InstanceBlock)
    ->ArgNames({"rate", "frames", "orbit"})
    ->Args({48000, 256, 1})
    ->Args({48000, 256, 0})
    ->Args({44100, 256, 1})
    ->Args({48000, 1024, 1})
    ->Args({96000, 256, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
