// The shipped adapter over the real plug-in, linked in-process so that every
// heap allocation is seen: once processing has settled, run allocates
// nothing, whatever the host does between runs.
#include <gtest/gtest.h>

#include <vector>

#include <lv2/core/lv2.h>

#include "tests/support/AllocationCounter.h"
#include "tests/host/lv2/Lv2TestSupport.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace
{

TEST(Lv2Realtime, RunAllocatesNothingThroughParameterTransportAndBypassChanges)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    for (uint32_t which : {0u, 1u})
    {
        Lv2TestFeatures features(true, 4096);
        TransportEvents events(features);
        const LV2_Descriptor* d = lv2_descriptor(which);
        LV2_Handle h = d->instantiate(d, 48000.0, CIRRANE_LV2_BUNDLE_DIR, features.Features());
        ASSERT_NE(h, nullptr);
        {
            Lv2Driver driver(d, h, which == 0 ? 1 : 2, &events);
            driver.Activate();
            std::vector<float> a(4096, 0.25f), b(4096, -0.25f), l(4096), r(4096);
            const float* ins[] = {a.data(), b.data()};
            float* outs[] = {l.data(), r.data()};
            // The engine keeps per-thread caches (block spectra, resampling
            // positions) that a thread's first blocks create: two seconds in, it is steady.
            for (int k = 0; k < 24; ++k)
                driver.Run(ins, outs, 4096);
            AllocationCounter::Arm();
            for (int k = 0; k < 120; ++k)
            {
                driver.azimuth = static_cast<float>((k * 37) % 360 - 180);
                driver.elevation = static_cast<float>(k % 40);
                driver.sourceWidth = static_cast<float>(1 + k % 89);
                driver.gain = static_cast<float>(k % 24 - 12);
                driver.enabled = k % 30 < 25 ? 1.0f : 0.0f;
                if (k % 20 == 7)
                    events.AddPosition(3, 0.0f, 1000 * k);  // stop
                if (k % 20 == 9)
                    events.AddPosition(0, 1.0f, 1000 * k);  // play: the engine restarts inside run
                driver.Run(ins, outs, static_cast<uint32_t>(1 + (k * 1237) % 4096));
            }
            EXPECT_EQ(AllocationCounter::Disarm(), 0) << d->URI;
        }
        d->cleanup(h);
    }
}

}  // namespace
