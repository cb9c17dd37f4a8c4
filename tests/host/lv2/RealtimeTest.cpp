// The shipped adapter over the real plug-in, linked in-process so that every
// heap allocation is seen. Counted as a host would see it: from the first run
// after activate, with no warm-up.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <lv2/core/lv2.h>

#include "engine/convolution/FftPlans1.h"
#include "tests/host/lv2/Lv2TestSupport.h"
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

// The first runs, a parameter sweep every run, a bypass switch and back, a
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

}  // namespace
