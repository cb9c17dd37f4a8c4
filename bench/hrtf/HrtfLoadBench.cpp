// Loading the shipped HRTF set (once per plug-in instance, before processing),
// loading a file a user chooses as the plug-in does (a SOFA file brought onto
// the grid, or a data folder), and building one ear's response per block
// (audio thread).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/ResampleBuffer.h"
#include "tests/support/ShippedLayouts.h"
#include "tests/support/SofaWriter.h"

namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// Resident memory now and at the peak so far, MiB.
double ResidentMiB()
{
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMiB()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// AcquireHrtfFile with nothing holding the set between iterations, so that
// each one loads it anew. The counters: resident memory before the first
// load (`before`, taken by the caller at its first run) and while a set is
// held, and the process's peak; run one benchmark alone (--benchmark_filter)
// for a peak of its own.
void AcquireFile(benchmark::State& state, const char* path, double before)
{
    if (!std::filesystem::exists(path))
    {
        state.SkipWithError("not installed");
        return;
    }
    double held = 0.0;
    for (auto _ : state)
    {
        HrtfFileLoad load = AcquireHrtfFile(path);
        if (load.outcome != HrtfFileLoad::Outcome::kLoaded)
        {
            state.SkipWithError(load.message.c_str());
            break;
        }
        held = ResidentMiB();
        benchmark::DoNotOptimize(load.set.get());
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_loaded_MiB"] = held;
    state.counters["peak_MiB"] = PeakMiB();
}

void AcquireKemarSofa(benchmark::State& state)
{
    static const double before = ResidentMiB();
    AcquireFile(state, kDebianSet, before);
}
BENCHMARK(AcquireKemarSofa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A set of 1548 directions in 5-degree rings (the layout of many public
// sets), made from the shipped data and written once per run.
void AcquireSteps1550Sofa(benchmark::State& state)
{
    static const double before = ResidentMiB();
    // Removed when the program ends; every run of the benchmark reads it.
    struct LayoutFile
    {
        std::string path;
        LayoutFile()
        {
            std::string error;
            const std::string file = (std::filesystem::temp_directory_path() /
                                      ("cirrane-bench-" + std::to_string(getpid()) + "-steps1550.sofa"))
                                         .string();
            const auto shipped = ShippedSet::Load(CIRRANE_RESOURCE_DIR, error);
            if (shipped && WriteSofaFile(file, shipped->Layout(ShippedLayoutKind::Steps1550).sofa, error))
                path = file;
        }
        ~LayoutFile()
        {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    };
    static const LayoutFile file;
    const std::string& path = file.path;
    if (path.empty())
    {
        state.SkipWithError("cannot write the layout");
        return;
    }
    AcquireFile(state, path.c_str(), before);
}
BENCHMARK(AcquireSteps1550Sofa)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void AcquireShippedFolder(benchmark::State& state)
{
    static const double before = ResidentMiB();
    AcquireFile(state, CIRRANE_RESOURCE_DIR, before);
}
BENCHMARK(AcquireShippedFolder)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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

// Both aligned variants of the shipped set (without and with the
// diffuse-field equaliser) at the host rate in state.range(0), as the
// time-aligned renderer takes them. Nothing holds them between iterations,
// so each one builds anew, the equaliser included. Counters: the bytes each
// variant holds.
void BuildAlignedVariants(benchmark::State& state)
{
    static const auto set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    const double rate = static_cast<double>(state.range(0));
    size_t plain = 0, equalised = 0;
    for (auto _ : state)
    {
        const AlignedHrtf1 a(*set, rate, false);
        const AlignedHrtf1 b(*set, rate, true);
        plain = a.StorageBytes();
        equalised = b.StorageBytes();
        if (a.Length() == 0 || b.Length() == 0)
            state.SkipWithError("no data files in " CIRRANE_RESOURCE_DIR);
    }
    state.counters["bytes"] = static_cast<double>(plain);
    state.counters["bytes_equalised"] = static_cast<double>(equalised);
}
BENCHMARK(BuildAlignedVariants)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
