/*
 * Runs the renderer through calls shorter than, equal to and longer than its block, and compares
 * the allocation counter before and after. Sources, renderer and buffers are built first, so
 * whatever they allocate stays out of the difference. SetSource, Process and Restart all fall
 * inside it.
 */
#include <gtest/gtest.h>

#include "engine/render/SpatialRenderer1.h"
#include "tests/engine/render/RenderFakes.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

// Nothing on the audio thread allocates, from the first call on: moving
// directions, a source change, a restart, silent input and skipped ears.
TEST(RendererAllocation, NoneFromTheFirstProcessCallOnBothPaths)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    constexpr int kN = SpatialRenderer1::kBlockLength;
    for (int call : {64, 1000, 1024, 4096})
    {
        FakeSource first(48000.0, 1300, FakeSource::Shape::kNoise, 1);
        FakeSource second(48000.0, 150, FakeSource::Shape::kNoise, 2);
        SpatialRenderer1 renderer;
        renderer.Prepare(48000.0, call, call < kN, 1300);
        const std::vector<double> input = WhiteNoise(call, 3);
        std::vector<double> left(static_cast<size_t>(call)), right(static_cast<size_t>(call));
        double* both[2] = {left.data(), right.data()};
        double* leftOnly[2] = {left.data(), nullptr};

        const long before = AllocationCounter::Total();
        renderer.SetSource(&first);
        // The extra 8 calls matter for long calls: at 4096 frames, 12 * 1024 / 4096 gives only 3,
        // too few to reach the null input (c = 5), the missing right ear (c = 3) or the single
        // output (c = 8). With 11 calls each occurs at least once.
        for (int c = 0; c < 12 * kN / call + 8; ++c)
        {
            SpatialTarget1 target;
            target.azimuth = 7.0 * c;
            target.interaural[0] = -0.0003 * (c % 5);
            target.interaural[1] = 0.0002 * (c % 7);
            if (c == 5 * kN / call)
                renderer.SetSource(&second);
            if (c == 8 * kN / call)
                renderer.Restart();
            renderer.Process(c % 6 == 5 ? nullptr : input.data(), c % 4 == 3 ? leftOnly : both, c % 9 == 8 ? 1 : 2,
                             call, target);
        }
        EXPECT_EQ(AllocationCounter::Total() - before, 0) << "calls of " << call;
    }
}
