// The shipped adapter over the real plug-in, linked in-process so that every
// heap allocation is seen. Counted as a host would see it: from the first run
// after activate, with no warm-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <lv2/core/lv2.h>

#include "engine/convolution/FftPlans1.h"
#include "framework/IEffectBase.h"
#include "host/lv2/Lv2Instance.h"
#include "tests/host/lv2/Lv2TestSupport.h"
#include "tests/host/lv2/OtherHrtfSets.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/support/AllocationCounter.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace
{

// What one instance did on the audio path, counted from the first run after activate.
struct HeapCounts
{
    long allocations = 0;
    long frees = 0;
    long plans = 0;
};

struct Case
{
    uint32_t which;  // 0 mono, 1 stereo
    double rate;
    int cycle;
};

const Case kCases[] = {{0, 48000.0, 256}, {1, 48000.0, 64}, {0, 44100.0, 1024}, {1, 96000.0, 512}};

// The first runs, a parameter sweep every run, Quality and Diffuse EQ
// switches (the latency changes inside run), a bypass switch and back, a
// transport stop and restart (the engine restarts inside run), run lengths
// from 1 to 4096 frames, then the same instance on a second audio thread.
// Under RealtimeSanitizer every run is a real-time context, which checks
// allocations, frees (and more) itself.
HeapCounts RunLikeAHost(const Case& c)
{
    HeapCounts counts;
    Lv2TestFeatures features(true, 4096);
    TransportEvents events(features);
    const LV2_Descriptor* d = lv2_descriptor(c.which);
    LV2_Handle h = d->instantiate(d, c.rate, CIRRANE_LV2_BUNDLE_DIR, features.Features());
    if (h == nullptr)
    {
        ADD_FAILURE() << "instantiate failed";
        return counts;
    }
    {
        const int inputs = c.which == 0 ? 1 : 2;
        Lv2Driver driver(d, h, inputs, &events);
        std::vector<float> a(4096, 0.25f), b(4096, -0.25f), l(4096), r(4096);
        const float* ins[] = {a.data(), b.data()};
        float* outs[] = {l.data(), r.data()};
        const uint32_t cycle = static_cast<uint32_t>(c.cycle);

        // Hosts move plug-ins between worker threads. The thread is made
        // before counting starts and ends after it (making and ending one
        // allocates and frees), and waits its turn.
        std::atomic<int> stage{0};  // 1: the other thread runs; 2: it has run; 3: counted
        std::thread other([&] {
            while (stage.load() != 1)
                std::this_thread::yield();
            for (int k = 0; k < 60; ++k)
                driver.Run(ins, outs, cycle);
            stage.store(2);
            while (stage.load() != 3)
                std::this_thread::yield();
        });

        driver.Activate();
        const long plansBefore = FftPlans1::PlansMade();
        AllocationCounter::Arm();
        for (int k = 0; k < 200; ++k)
        {
            driver.azimuth = static_cast<float>((k * 37) % 360 - 180);
            driver.elevation = static_cast<float>(k % 130 - 90);
            driver.sourceWidth = static_cast<float>(1 + k % 89);
            driver.gain = static_cast<float>(k % 24 - 12);
            driver.quality = (k / 25) % 2 == 0 ? 1.0f : 0.0f;
            driver.diffuseEq = (k / 10) % 2 == 0 ? 1.0f : 0.0f;
            driver.enabled = k >= 60 && k < 90 ? 0.0f : 1.0f;
            if (k == 120)
                events.AddPosition(3, 0.0f, 1000 * k);  // stop
            if (k == 130)
                events.AddPosition(0, 1.0f, 1000 * k);  // play
            driver.Run(ins, outs, k < 160 ? cycle : static_cast<uint32_t>(1 + (k * 1237) % 4096));
        }
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
        counts.frees = AllocationCounter::Frees();
        counts.allocations = AllocationCounter::Disarm();
        stage.store(3);
        other.join();
        counts.plans = FftPlans1::PlansMade() - plansBefore;
    }
    d->cleanup(h);
    return counts;
}

std::string Describe(const Case& c)
{
    return std::string(c.which == 0 ? "mono" : "stereo") + ", " + std::to_string(static_cast<int>(c.rate)) +
           " Hz, cycles of " + std::to_string(c.cycle);
}

// Nothing allocated and no FFT plan made. The other sanitizers own the
// allocator, so there only the plans are counted.
TEST(Lv2Realtime, RunAllocatesAndPlansNothingFromTheFirstCall)
{
    for (const Case& c : kCases)
    {
        const HeapCounts counts = RunLikeAHost(c);
        if (AllocationCounter::Counting())
        {
            EXPECT_EQ(counts.allocations, 0) << Describe(c);
        }
        EXPECT_EQ(counts.plans, 0) << Describe(c);
    }
}

// Nothing freed either: the allocator may lock or hand memory back to the system.
TEST(Lv2Realtime, RunFreesNothingFromTheFirstCall)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    for (const Case& c : kCases)
        EXPECT_EQ(RunLikeAHost(c).frees, 0) << Describe(c);
}

// ---- Switching the HRTF file during playback ----------------------------------

// The largest sample-to-sample step of either ear over [from, to).
double LargestStep(const std::vector<std::vector<float>>& out, size_t from, size_t to)
{
    double step = 0.0;
    for (const auto& ear : out)
        for (size_t i = std::max<size_t>(from, 1); i < std::min(to, ear.size()); ++i)
            step = std::max(step, static_cast<double>(std::fabs(ear[i] - ear[i - 1])));
    return step;
}

struct Switches
{
    long allocations = 0;
    long frees = 0;
    std::vector<std::vector<float>> out;
    std::vector<size_t> at;  // the frame each switch was sent at
    std::vector<std::string> told;
};

// A sine through the mono plug-in at 48 kHz in runs of 256 frames, the file
// switched 20 times through files, every 40 runs. Counted as in RunLikeAHost, from the first run after
// activate, but only while the audio thread alone works: with the host's
// worker, each load runs while the worker is let go between two counted
// stretches of runs. Without a worker (the instance's loader thread) the
// loads run alongside, so only RealtimeSanitizer checks the runs there.
Switches SwitchDuringPlayback(Lv2WorkerMode mode, const std::vector<std::string>& files)
{
    constexpr uint32_t kRun = 256;
    constexpr int kRunsPerSwitch = 40;
    constexpr int kSwitches = 20;
    Switches s;
    Lv2TestFeatures features(true, 4096, mode);
    TransportEvents events(features);
    const std::string property = CIRRANE_LV2_URI_PREFIX "hrtfFile";
    const LV2_Descriptor* d = lv2_descriptor(0);
    LV2_Handle h = d->instantiate(d, 48000.0, CIRRANE_LV2_BUNDLE_DIR, features.Features());
    if (h == nullptr)
    {
        ADD_FAILURE() << "instantiate failed";
        return s;
    }
    Lv2TestWorker* worker = features.Worker();
    IEffectBase& effect = static_cast<Lv2Instance*>(h)->Effect();
    const size_t total = static_cast<size_t>(kRunsPerSwitch) * (kSwitches + 1) * kRun;
    std::vector<float> sine(total);
    for (size_t i = 0; i < total; ++i)
        sine[i] =
            static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0));
    s.out.assign(2, std::vector<float>(total, 0.0f));
    {
        Lv2Driver driver(d, h, 1, &events);
        driver.AttachWorker(worker);
        driver.recordNotify = false;
        driver.azimuth = 90.0f;
        driver.Activate();
        const bool counting = worker != nullptr;
        auto arm = [&] {
            if (counting)
                AllocationCounter::Arm();
        };
        auto disarm = [&] {
            if (counting)
            {
                s.frees += AllocationCounter::Frees();
                s.allocations += AllocationCounter::Disarm();
            }
        };
        if (worker != nullptr)
            worker->Hold(true);
        arm();
        for (int k = 0; k < kRunsPerSwitch * (kSwitches + 1); ++k)
        {
            const size_t at = static_cast<size_t>(k) * kRun;
            const bool switching = k > 0 && k % kRunsPerSwitch == 0;
            if (switching)
            {
                disarm();
                events.AddPatchSet(0, property, files[static_cast<size_t>(k / kRunsPerSwitch - 1) % files.size()]);
                s.at.push_back(at);
                arm();
            }
            const float* ins[] = {sine.data() + at};
            float* outs[] = {s.out[0].data() + at, s.out[1].data() + at};
            driver.Run(ins, outs, kRun);
            if (switching)
            {
                // The load, uncounted: the worker is let go until it is idle again.
                disarm();
                if (worker != nullptr)
                {
                    worker->Hold(false);
                    worker->WaitIdle();
                    worker->Hold(true);
                }
                else
                {
                    while (effect.FileLoadBusy())
                        std::this_thread::yield();
                }
                s.told.push_back(effect.ChosenFile().name);
                arm();
            }
        }
        disarm();
        if (worker != nullptr)
            worker->Hold(false);
    }
    d->cleanup(h);
    return s;
}

// Twenty switches while a sine plays: nothing allocated or freed on the audio
// thread, each file installed, and the sound moves between the sets without a
// click: the largest step around each switch (from the run that carried it
// to well after the crossfade and the latency) is no larger than the steady
// signal's largest step with any of the sets.
TEST(Lv2Realtime, TwentyFileSwitchesDuringPlaybackAllocateNothingAndClickNot)
{
    ScratchDir dir("lv2-realtime-switch");
    const std::string shipped = std::string(CIRRANE_LV2_BUNDLE_DIR) + "resources";
    const std::string folder = dir / "other-set";
    const std::string swapped = dir / "swapped.sofa";
    std::string error;
    ASSERT_TRUE(MakeOtherDataFolder(shipped, folder));
    ASSERT_TRUE(WriteEarSwappedSofa(shipped, swapped, error)) << error;
    ASSERT_TRUE(std::filesystem::exists(kDebianSofaFile));
    // Sets far apart (the ears swapped) and close (another measurement of the same head).
    const std::vector<std::string> files = {swapped, folder, "", kDebianSofaFile};
    const std::vector<std::string> names = {"swapped.sofa", "other-set", "MIT KEMAR (shipped)",
                                            "MIT_KEMAR_normal_pinna.sofa"};
    for (Lv2WorkerMode mode : {Lv2WorkerMode::kThread, Lv2WorkerMode::kNone})
    {
        SCOPED_TRACE(mode == Lv2WorkerMode::kThread ? "the host's worker" : "the instance's loader thread");
        const Switches s = SwitchDuringPlayback(mode, files);
        ASSERT_EQ(s.at.size(), 20u);
        if (AllocationCounter::Counting() && mode == Lv2WorkerMode::kThread)
        {
            EXPECT_EQ(s.allocations, 0);
            EXPECT_EQ(s.frees, 0);
        }
        for (size_t k = 0; k < s.told.size(); ++k)
            EXPECT_EQ(s.told[k], names[k % names.size()]) << "switch " << k;

        // Each stretch between switches settles after the crossfade and the
        // latency; its second half is steady.
        const size_t stretch = s.at[1] - s.at[0];
        double steady = LargestStep(s.out, s.at[0] / 2, s.at[0]);
        for (size_t k = 0; k < s.at.size(); ++k)
            steady = std::max(steady, LargestStep(s.out, s.at[k] + stretch / 2, s.at[k] + stretch));
        ASSERT_GT(steady, 1e-3) << "the sine plays";
        for (size_t k = 0; k < s.at.size(); ++k)
            EXPECT_LE(LargestStep(s.out, s.at[k], s.at[k] + stretch / 2), 1.02 * steady) << "switch " << k;
    }
}

}  // namespace
