// Loading the shipped HRTF set (once per plug-in instance, before processing)
// and building one ear's response per block (audio thread).
#include <benchmark/benchmark.h>

#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/ResampleBuffer.h"

namespace
{
void LoadShippedSet(benchmark::State& state)
{
    int measured = 0;
    for (auto _ : state)
    {
        const auto set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
        measured = set->MeasuredDirections();
        benchmark::DoNotOptimize(set.get());
    }
    state.counters["files"] = measured;
    if (measured == 0)
        state.SkipWithError("no data files in " CIRRANE_RESOURCE_DIR);
}
BENCHMARK(LoadShippedSet)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// BuildResponse then ResampleBuffer at the host rate in state.range(0), with
// the direction moving a little every call as it does under automation.
void BuildAndResample(benchmark::State& state)
{
    static const auto set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    const double rate = static_cast<double>(state.range(0));
    SampleBuf response;
    double azimuth = 0.0;
    for (auto _ : state)
    {
        azimuth = azimuth >= 359.0 ? 0.0 : azimuth + 0.37;
        if (!set->BuildResponse(response, 1, 1024, 12.3, azimuth, 0.0041))
            state.SkipWithError("no data files in " CIRRANE_RESOURCE_DIR);
        ResampleBuffer(response, true, set->DataSampleRate(), rate);
        benchmark::DoNotOptimize(response.Data());
    }
}
BENCHMARK(BuildAndResample)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
