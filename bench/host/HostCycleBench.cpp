// The plug-in as a host runs it: N instances of the LV2 module, started
// together, each run once per host cycle on this one thread, the source
// moving every cycle. Prints p50/p99/max of the whole cycle against the
// cycle's deadline, instances per core from p99 and from the mean, and the
// memory an instance costs. --quality sets every instance's Quality port
// (classic or high; the port's default otherwise). Pin it to one core
// (bench/host/host_cycles.sh does).
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/host/Lv2BenchHost.h"

namespace
{

constexpr double kRate = 48000.0;
constexpr double kOrbitSeconds = 10.0;    // the source circles the head once in this time
constexpr float kDefaultQuality = -1.0f;  // leave the Quality port at its default
constexpr const char* kQualityPort = "quality";

struct Options
{
    std::string bundle = CIRRANE_LV2_BUNDLE_DIR;
    std::string uri = CIRRANE_LV2_URI_PREFIX "mono";
    std::vector<int> instances = {1, 8, 16, 64};
    std::vector<int> frames = {64, 256, 1024};
    double seconds = 10.0;  // audio per measurement
    int repeat = 3;
    bool paced = false;   // wait for each cycle's start as a host's audio thread does
    bool spin = false;    // paced, but busy-waiting: the core never idles between cycles
    int evictKiB = 0;     // memory written between cycles, as other work of the host would
    bool search = false;  // also find the largest N that fits
    bool memory = false;
    int memoryInstances = 16;
    std::string trace;    // file for every cycle, one line each: frames N repetition cycle µs page-faults preempted
    std::string quality;  // --quality as typed; empty: the port's default
    float qualityValue = kDefaultQuality;
};

[[noreturn]] void Usage(const char* message)
{
    std::fprintf(stderr, "bench_host_cycles: %s\n", message);
    std::fprintf(
        stderr,
        "usage: bench_host_cycles [--instances 1,8,16,64] [--frames 64,256,1024] [--seconds S] [--repeat R]\n"
        "                         [--paced | --spin] [--evict KiB] [--search] [--trace FILE] [--bundle DIR] "
        "[--uri URI]\n"
        "                         [--quality classic|high]\n"
        "       bench_host_cycles --memory [--instances N] [--bundle DIR] [--uri URI] [--quality classic|high]\n");
    std::exit(2);
}

// Reads one number per pass with strtol, which leaves `end` on the first character it did not use.
// "64,256" gives {64, 256}; a trailing comma is accepted, but an empty string, a stray character
// or a number outside 1 to 4096 ends the program through Usage. The result therefore has at least
// one entry, which Parse relies on when it calls back().
std::vector<int> ParseList(const char* text)
{
    std::vector<int> out;
    const char* p = text;
    while (*p != '\0')
    {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // `end == p` means that no digits were read, as in ",8"; without this test that would
        // count as the value 0.
        if (end == p || v < 1 || v > 4096)
            Usage("expected a comma-separated list of numbers from 1 to 4096");
        out.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0')
            Usage("expected a comma-separated list of numbers from 1 to 4096");
    }
    if (out.empty())
        Usage("empty list");
    return out;
}

Options Parse(int argc, char** argv)
{
    Options o;
    bool instancesGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--instances")
        {
            o.instances = ParseList(value());
            instancesGiven = true;
        }
        else if (a == "--frames")
            o.frames = ParseList(value());
        else if (a == "--seconds")
        {
            o.seconds = std::atof(value());
            if (!(o.seconds > 0.0 && o.seconds <= 3600.0))
                Usage("--seconds takes a number of seconds up to 3600");
        }
        else if (a == "--repeat")
        {
            o.repeat = std::atoi(value());
            if (o.repeat < 1 || o.repeat > 100)
                Usage("--repeat takes 1 to 100");
        }
        else if (a == "--paced")
            o.paced = true;
        else if (a == "--spin")
            o.paced = o.spin = true;
        else if (a == "--evict")
        {
            o.evictKiB = std::atoi(value());
            if (o.evictKiB < 0 || o.evictKiB > 1 << 20)
                Usage("--evict takes KiB from 0 to 1048576");
        }
        else if (a == "--search")
            o.search = true;
        else if (a == "--memory")
            o.memory = true;
        else if (a == "--trace")
            o.trace = value();
        else if (a == "--bundle")
            o.bundle = value();
        else if (a == "--uri")
            o.uri = value();
        else if (a == "--quality")
        {
            o.quality = value();
            if (o.quality == "classic")
                o.qualityValue = 0.0f;
            else if (o.quality == "high")
                o.qualityValue = 1.0f;
            else
                Usage(("--quality takes classic or high, not '" + o.quality + "'").c_str());
        }
        else
            Usage(("unknown option " + a).c_str());
    }
    if (o.memory)
        o.memoryInstances = instancesGiven ? o.instances.back() : 16;
    return o;
}

// Nearest-rank percentile: the smallest measured value that at least a fraction p of the values do
// not exceed, with no interpolation. For 200 values and p = 0.5, k = 100 - 1 = 99, the 100th
// smallest. The vector is taken by value because nth_element reorders it, and Summarise still
// needs its cycles in step with their preempted flags.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// Uses the same monotonic clock as the clock_nanosleep call in Measure, so a wake-up time computed
// from this value can be handed to it directly.
double NowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Run
{
    std::vector<double> cycles;   // seconds per host cycle, all instances
    std::vector<double> runs;     // seconds per instance run
    std::vector<bool> preempted;  // the thread was switched out during the cycle (another task ran)
    std::vector<int> faults;  // page faults this thread took during the cycle: memory first touched on the audio thread
    long pageFaults = 0;
    int faultingCycles = 0;
};

// Running totals, so a cycle's share is the difference between two readings.
struct ThreadEvents
{
    long switches = 0, faults = 0;
};

// Involuntary context switches and page faults of this thread so far.
ThreadEvents Events()
{
    rusage usage{};
    // RUSAGE_THREAD restricts the counters to the calling thread, so activity of other threads in
    // the process does not mark a cycle. Minor and major faults are added together.
    getrusage(RUSAGE_THREAD, &usage);
    return {usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt};
}

// One measurement: N fresh instances, activated together, then every cycle
// each instance's azimuth moves on and each runs once. With a quality set,
// each instance first runs once untimed: the run that takes the port's value
// (a switch of rendering restarts it) is left out.
struct Pacing
{
    // `spin` selects how to wait and has an effect only together with `paced`, which is why --spin
    // sets both.
    bool paced = false, spin = false;
    int evictKiB = 0;
};

Run Measure(Lv2BenchHost& host, int count, int frames, double seconds, const Pacing& pacing, float quality)
{
    const bool paced = pacing.paced, spin = pacing.spin;
    std::vector<uint64_t> evict(static_cast<size_t>(pacing.evictKiB) * 1024 / sizeof(uint64_t));
    std::vector<std::unique_ptr<Lv2BenchHost::Instance>> plugs;
    std::vector<float*> azimuth;
    for (int i = 0; i < count; ++i)
    {
        plugs.push_back(host.Create(kRate, frames, static_cast<uint32_t>(i)));
        if (!plugs.back())
            throw std::runtime_error("the plug-in refused to instantiate");
        azimuth.push_back(&plugs.back()->Control("azimuth"));
        if (quality != kDefaultQuality)
            plugs.back()->Control(kQualityPort) = quality;
    }
    if (quality != kDefaultQuality)
        for (auto& p : plugs)
            p->Run(static_cast<uint32_t>(frames));
    const int cycles = std::max(1, static_cast<int>(seconds * kRate / frames));
    const double period = frames / kRate;
    const double step = 360.0 * period / kOrbitSeconds;
    Run r;
    // Sized and written now: a page first touched inside a cycle would be counted against the plug-in.
    r.cycles.assign(static_cast<size_t>(cycles), 0.0);
    r.runs.assign(static_cast<size_t>(cycles) * static_cast<size_t>(count), 0.0);
    r.preempted.assign(static_cast<size_t>(cycles), false);
    r.faults.assign(static_cast<size_t>(cycles), 0);
    double next = NowSeconds();
    for (int c = 0; c < cycles; ++c)
    {
        if (paced)
        {
            next += period;
            if (spin)
            {
                while (NowSeconds() < next)
                {
                }
            }
            else
            {
                timespec t{static_cast<time_t>(next), static_cast<long>((next - std::floor(next)) * 1e9)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
            }
        }
        // Untimed: other work of the host pushes the instances' data out of the core's caches.
        for (size_t k = 0; k < evict.size(); k += 8)
            evict[k] += static_cast<uint64_t>(c);
        for (int i = 0; i < count; ++i)
            *azimuth[static_cast<size_t>(i)] = static_cast<float>(std::remainder(c * step + 360.0 * i / count, 360.0));
        const ThreadEvents before = Events();
        const double start = NowSeconds();
        double t0 = start;
        double* runTimes = r.runs.data() + static_cast<size_t>(c) * static_cast<size_t>(count);
        for (int i = 0; i < count; ++i)
        {
            plugs[static_cast<size_t>(i)]->Run(static_cast<uint32_t>(frames));
            const double t1 = NowSeconds();
            runTimes[i] = t1 - t0;
            t0 = t1;
        }
        r.cycles[static_cast<size_t>(c)] = t0 - start;
        const ThreadEvents after = Events();
        r.preempted[static_cast<size_t>(c)] = after.switches != before.switches;
        r.faults[static_cast<size_t>(c)] = static_cast<int>(after.faults - before.faults);
        r.pageFaults += after.faults - before.faults;
        r.faultingCycles += after.faults != before.faults ? 1 : 0;
    }
    // A muted or bypassed plug-in would be measured doing nothing.
    if (cycles * frames > 4096)
        for (auto& p : plugs)
            if (std::none_of(p->Out(0), p->Out(0) + frames, [](float s) { return s != 0.0f; }))
                throw std::runtime_error("an instance gave silence: the measurement would not be of processing");
    return r;
}

struct Row
{
    int frames = 0, count = 0;
    size_t cycles = 0;
    double p50 = 0, p99 = 0, max = 0, mean = 0, late = 0;  // seconds; late as a fraction
    double runP99 = 0, runMax = 0;
    double p99Low = 0, p99High = 0;             // across repetitions
    double preempted = 0, lateUnpreempted = 0;  // fractions of all cycles
    long pageFaults = 0;
    int faultingCycles = 0;
};

// Pools the cycles of all repetitions before taking percentiles, so p50, p99 and max describe the
// whole set and not an average of repetitions. p99 is also taken for each repetition alone, and
// its lowest and highest value show how well the result repeats. Needs at least one repetition
// with at least one cycle.
Row Summarise(int frames, int count, const std::vector<Run>& reps)
{
    Row row;
    row.frames = frames;
    row.count = count;
    std::vector<double> cycles, runs;
    std::vector<bool> preempted;
    // Larger than any real cycle time, so the first repetition replaces it.
    row.p99Low = 1e9;
    for (const Run& r : reps)
    {
        cycles.insert(cycles.end(), r.cycles.begin(), r.cycles.end());
        preempted.insert(preempted.end(), r.preempted.begin(), r.preempted.end());
        row.pageFaults += r.pageFaults;
        row.faultingCycles += r.faultingCycles;
        runs.insert(runs.end(), r.runs.begin(), r.runs.end());
        const double p = Percentile(r.cycles, 0.99);
        row.p99Low = std::min(row.p99Low, p);
        row.p99High = std::max(row.p99High, p);
    }
    const double deadline = frames / kRate;
    row.cycles = cycles.size();
    row.p50 = Percentile(cycles, 0.50);
    row.p99 = Percentile(cycles, 0.99);
    row.max = *std::max_element(cycles.begin(), cycles.end());
    double sum = 0;
    size_t late = 0, switched = 0, lateAlone = 0;
    // A cycle exactly at the deadline is not late. The two late counts overlap: with 1000 cycles,
    // 5 late and 3 of those preempted, `late` is 0.005 and `lateUnpreempted` is 0.002.
    for (size_t i = 0; i < cycles.size(); ++i)
    {
        sum += cycles[i];
        late += cycles[i] > deadline ? 1 : 0;
        switched += preempted[i] ? 1 : 0;
        lateAlone += cycles[i] > deadline && !preempted[i] ? 1 : 0;
    }
    const double n = static_cast<double>(cycles.size());
    row.mean = sum / n;
    row.late = static_cast<double>(late) / n;
    row.preempted = static_cast<double>(switched) / n;
    row.lateUnpreempted = static_cast<double>(lateAlone) / n;
    row.runP99 = Percentile(runs, 0.99);
    row.runMax = *std::max_element(runs.begin(), runs.end());
    return row;
}

void PrintHeader()
{
    std::printf(
        "| frames | N | cycles | p50 µs | p99 µs | max µs | late %% | mean µs | p99 range µs | run p99 µs | "
        "run max µs | inst/core p99 | inst/core mean | preempted %% | late %% unpreempted | page faults (cycles) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
}

void PrintRow(const Row& r)
{
    const double deadline = r.frames / kRate;
    std::printf("| %d | %d | %zu | %.0f | %.0f | %.0f | %.2f | %.0f | %.0f–%.0f | %.0f | %.0f | %.1f | %.1f | %.2f | "
                "%.2f | %ld (%d) |\n",
                r.frames, r.count, r.cycles, r.p50 * 1e6, r.p99 * 1e6, r.max * 1e6, r.late * 100.0, r.mean * 1e6,
                r.p99Low * 1e6, r.p99High * 1e6, r.runP99 * 1e6, r.runMax * 1e6, deadline * r.count / r.p99,
                deadline * r.count / r.mean, r.preempted * 100.0, r.lateUnpreempted * 100.0, r.pageFaults,
                r.faultingCycles);
    std::fflush(stdout);
}

// The largest N (up to kSearchLimit) whose cycles fit the deadline: by p99, or with at
// most 0.1 % of cycles late without the thread being switched out (byLate). Bisects on N, one measurement each.
constexpr int kSearchLimit = 256;

int LargestFitting(Lv2BenchHost& host, int frames, double seconds, const Pacing& pacing, float quality, bool byLate)
{
    const double deadline = frames / kRate;
    auto fits = [&](int n) {
        const Row r = Summarise(frames, n, {Measure(host, n, frames, seconds, pacing, quality)});
        return byLate ? r.lateUnpreempted <= 0.001 : r.p99 <= deadline;
    };
    int lo = 0, hi = 1;
    while (hi <= kSearchLimit && fits(hi))
    {
        lo = hi;
        hi *= 2;
    }
    if (lo == kSearchLimit)
        return lo;
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

struct Memory
{
    double rss = 0, heap = 0;  // bytes
};

// The two figures answer different questions: RSS counts resident pages of the whole process, the
// heap figure counts bytes handed out by malloc.
Memory Sample()
{
    Memory m;
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    // The first two fields of statm are total and resident size, both in pages, hence the
    // multiplication by the page size.
    statm >> pages >> resident;
    m.rss = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps directly are missing from uordblks and are counted in hblkhd,
    // so both are needed.
    m.heap = static_cast<double>(info.uordblks + info.hblkhd);
    return m;
}

// Instances added one at a time, each run for a second of 256-frame cycles
// first, so that what its first runs allocate is counted.
void MeasureMemory(Lv2BenchHost& host, int count, float quality)
{
    constexpr int kFrames = 256;
    std::vector<std::unique_ptr<Lv2BenchHost::Instance>> plugs;
    const Memory base = Sample();
    std::vector<Memory> after;
    for (int i = 0; i < count; ++i)
    {
        plugs.push_back(host.Create(kRate, kFrames, static_cast<uint32_t>(i)));
        if (!plugs.back())
            throw std::runtime_error("the plug-in refused to instantiate");
        float& azimuth = plugs.back()->Control("azimuth");
        if (quality != kDefaultQuality)
            plugs.back()->Control(kQualityPort) = quality;
        for (int c = 0; c < static_cast<int>(kRate / kFrames); ++c)
        {
            azimuth = static_cast<float>(std::remainder(c * 360.0 * kFrames / (kRate * kOrbitSeconds), 360.0));
            plugs.back()->Run(kFrames);
        }
        after.push_back(Sample());
    }
    const double mb = 1.0 / (1024.0 * 1024.0);
    std::printf("| memory, %d instances%s | RSS MiB | heap MiB |\n|---|---|---|\n", count,
                quality == kDefaultQuality ? ""
                : quality == 0.0f          ? ", Quality classic"
                                           : ", Quality high");
    std::printf("| first instance | %.2f | %.2f |\n", (after[0].rss - base.rss) * mb, (after[0].heap - base.heap) * mb);
    if (count > 1)
        std::printf("| each further instance (mean of %d) | %.2f | %.2f |\n", count - 1,
                    (after.back().rss - after[0].rss) * mb / (count - 1),
                    (after.back().heap - after[0].heap) * mb / (count - 1));
    std::printf("| all %d, per instance | %.2f | %.2f |\n", count, (after.back().rss - base.rss) * mb / count,
                (after.back().heap - base.heap) * mb / count);
}

}  // namespace

int main(int argc, char** argv)
{
    const Options o = Parse(argc, argv);
    try
    {
        Lv2BenchHost host(o.bundle, o.uri);
        if (o.qualityValue != kDefaultQuality)
        {
            // A module built before the Quality parameter has no such port: say so rather than measure the default.
            const std::unique_ptr<Lv2BenchHost::Instance> first = host.Create(kRate, 64, 0);
            if (!first)
                throw std::runtime_error("the plug-in refused to instantiate");
            try
            {
                first->Control(kQualityPort);
            }
            catch (const std::runtime_error&)
            {
                std::fprintf(stderr,
                             "bench_host_cycles: --quality: %s in %s has no control port \"%s\" (built before the "
                             "Quality parameter?)\n",
                             o.uri.c_str(), o.bundle.c_str(), kQualityPort);
                return 2;
            }
        }
        if (o.memory)
        {
            MeasureMemory(host, o.memoryInstances, o.qualityValue);
            return 0;
        }
        const Pacing pacing{o.paced, o.spin, o.evictKiB};
        std::printf("%s at 48 kHz, %g s of audio per measurement, %d repetitions, %s cycles, %d KiB written between "
                    "cycles, source moving, Quality %s\n\n",
                    o.uri.c_str(), o.seconds, o.repeat,
                    o.spin    ? "paced (spinning)"
                    : o.paced ? "paced"
                              : "back-to-back",
                    o.evictKiB, o.quality.empty() ? "at the port's default" : o.quality.c_str());
        PrintHeader();
        std::FILE* trace = o.trace.empty() ? nullptr : std::fopen(o.trace.c_str(), "w");
        if (!o.trace.empty() && trace == nullptr)
            throw std::runtime_error("cannot write " + o.trace);
        for (int frames : o.frames)
            for (int count : o.instances)
            {
                std::vector<Run> reps;
                for (int k = 0; k < o.repeat; ++k)
                {
                    reps.push_back(Measure(host, count, frames, o.seconds, pacing, o.qualityValue));
                    for (size_t c = 0; trace != nullptr && c < reps.back().cycles.size(); ++c)
                        std::fprintf(trace, "%d %d %d %zu %.2f %d %d\n", frames, count, k, c,
                                     reps.back().cycles[c] * 1e6, reps.back().faults[c],
                                     reps.back().preempted[c] ? 1 : 0);
                }
                PrintRow(Summarise(frames, count, reps));
            }
        if (trace != nullptr)
            std::fclose(trace);
        if (o.search)
        {
            std::printf("\n| frames | largest N with p99 ≤ deadline | largest N with ≤ 0.1 %% late unpreempted "
                        "|\n|---|---|---|\n");
            for (int frames : o.frames)
            {
                const int byP99 = LargestFitting(host, frames, o.seconds, pacing, o.qualityValue, false);
                const int byLate = LargestFitting(host, frames, o.seconds, pacing, o.qualityValue, true);
                std::printf("| %d | %d | %d |\n", frames, byP99, byLate);
                std::fflush(stdout);
            }
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "bench_host_cycles: %s\n", e.what());
        return 1;
    }
    return 0;
}
