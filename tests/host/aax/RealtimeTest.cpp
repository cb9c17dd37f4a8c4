// Every heap allocation of the process is counted, the module's too: from the
// first render call on, rendering allocates nothing, whatever the host does
// between calls.
#include <gtest/gtest.h>

#include <random>

#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/AllocationCounter.h"

namespace
{
TEST(AaxRealtime, RenderAllocatesNothingFromTheFirstCall)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    for (int layout : {0, 1})
    {
        SCOPED_TRACE(layout);
        AllocationCounter::Arm();
        AaxInstance instance(layout, 48000.0f);
        ASSERT_GT(AllocationCounter::Disarm(), 100) << "the counter does not see the module's allocations";
        std::vector<std::vector<float>> in(static_cast<size_t>(instance.Inputs()), std::vector<float>(1024, 0.25f));
        std::vector<std::vector<float>> out(2, std::vector<float>(1024));
        std::mt19937 rng(99);
        long allocations = 0;
        for (int k = 0; k < 300; ++k)
        {
            // Host-thread work between calls is not the render call's.
            instance.Update("1", (k * 37 % 100) / 100.0);
            instance.Update("3", (k % 7) / 7.0);
            instance.Update("MasterBypassID", k % 50 < 40 ? 0.0 : 1.0);
            instance.Transport().playing = k % 60 != 30;  // a stop, then the restart inside a call
            AllocationCounter::Arm();
            instance.Render(in, out, 0, std::uniform_int_distribution<int>(1, 1024)(rng));
            allocations += AllocationCounter::Disarm();
        }
        EXPECT_EQ(allocations, 0);
    }
}
}  // namespace
