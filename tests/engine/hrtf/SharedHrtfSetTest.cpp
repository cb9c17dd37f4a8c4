/*
 * Checks that requests for the same folder share one loaded set, also when several threads ask at
 * once, and that the set lives only as long as somebody holds it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/hrtf/SharedHrtfSet.h"
#include "tests/engine/hrtf/HrtfFixture.h"

// One copy per folder while anyone holds it; freed with the last holder, read
// again after that.
TEST(SharedHrtfSet, OneCopyPerFolderFreedWithTheLast)
{
    TempFolder other;
    WriteDataFile(other.Path(), 0, 0, PlausibleDataFile(1000, -1000));

    std::shared_ptr<const HRTF> a = AcquireHrtfSet(CIRRANE_RESOURCE_DIR);
    std::shared_ptr<const HRTF> b = AcquireHrtfSet(CIRRANE_RESOURCE_DIR);
    std::shared_ptr<const HRTF> c = AcquireHrtfSet(other.Path());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_GT(a->MeasuredDirections(), 300);
    EXPECT_EQ(c->MeasuredDirections(), 1);

    // Watches the set without keeping it alive.
    std::weak_ptr<const HRTF> watch = a;
    a.reset();
    EXPECT_FALSE(watch.expired()) << "b still holds it";
    b.reset();
    EXPECT_TRUE(watch.expired()) << "freed with the last holder";
    std::shared_ptr<const HRTF> again = AcquireHrtfSet(CIRRANE_RESOURCE_DIR);
    // Checks the content, not the address, since freed memory may be reused.
    EXPECT_GT(again->MeasuredDirections(), 300);
}

TEST(SharedHrtfSet, ConcurrentFirstRequestsLoadOnce)
{
    // Sized up front, as the threads keep references to its elements.
    std::vector<std::shared_ptr<const HRTF>> got(6);
    std::vector<std::thread> threads;
    threads.reserve(got.size());
    for (auto& slot : got)
        threads.emplace_back([&slot] { slot = AcquireHrtfSet(CIRRANE_RESOURCE_DIR); });
    // Joining first makes the threads' writes visible to the comparison.
    for (std::thread& t : threads)
        t.join();
    for (const auto& set : got)
        EXPECT_EQ(set.get(), got[0].get());
}
