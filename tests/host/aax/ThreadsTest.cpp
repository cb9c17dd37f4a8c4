// The host's threads at once: render calls on one, parameter updates (the
// bypass among them) and chunk calls on another. Run under ThreadSanitizer,
// this shows the render call reads nothing a host thread writes unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "description/CirraneDescription.h"
#include "tests/host/aax/AaxTestSignals.h"

namespace
{
constexpr int kRounds = 120;

// Until the other thread has finished `round` rounds. The counters are
// relaxed: they pace the threads without ordering their accesses, so that
// for ThreadSanitizer only the plug-in's own locks order them, as in a host.
void AwaitRounds(const std::atomic<int>& other, int round)
{
    while (other.load(std::memory_order_relaxed) < round)
        std::this_thread::yield();
}

// In each round the host thread's updates and chunk calls run while one
// render call does (of 1 to 512 frames, spread over the range); neither
// thread starts the next round before the other has finished this one, so
// every round overlaps and neither thread starves on the mutex.
TEST(AaxThreads, RenderWhileTheHostUpdatesParametersBypassAndState)
{
    AaxInstance instance(1, 44100.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.1f));
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    std::atomic<int> hostRounds{0};
    std::atomic<int> renderRounds{0};
    int failedHostCalls = 0;
    std::thread host([&] {
        std::vector<unsigned char> chunk(sizeof(AAX_SPlugInChunk) + 64);
        auto* record = reinterpret_cast<AAX_SPlugInChunk*>(chunk.data());
        for (int k = 0; k < kRounds; ++k)
        {
            AwaitRounds(renderRounds, k);
            failedHostCalls += instance.Update("MasterBypassID", k % 2) != AAX_SUCCESS;
            failedHostCalls += instance.Update("1", (k % 10) / 10.0) != AAX_SUCCESS;
            failedHostCalls += instance.Update("4", (k % 5) / 5.0) != AAX_SUCCESS;
            uint32_t size = 0;
            failedHostCalls += instance.Effect().GetChunkSize(kCirraneUniqueId, &size) != AAX_SUCCESS;
            record->fSize = int32_t(size);
            failedHostCalls += instance.Effect().GetChunk(kCirraneUniqueId, record) != AAX_SUCCESS;
            if (k % 15 == 0)
                failedHostCalls += instance.Effect().SetChunk(kCirraneUniqueId, record) != AAX_SUCCESS;
            hostRounds.store(k + 1, std::memory_order_relaxed);
        }
    });
    for (int k = 0; k < kRounds; ++k)
    {
        AwaitRounds(hostRounds, k);
        instance.Render(in, out, 0, 1 + (k * 211) % 512);
        renderRounds.store(k + 1, std::memory_order_relaxed);
    }
    host.join();
    EXPECT_EQ(failedHostCalls, 0);
}
}  // namespace
