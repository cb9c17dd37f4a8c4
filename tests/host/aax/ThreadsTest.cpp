// The host's threads at once: render calls on one, parameter updates (the
// bypass among them) and chunk calls on another. Run under ThreadSanitizer,
// this shows the render call reads nothing a host thread writes unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/host/aax/AaxTestSignals.h"

namespace
{
TEST(AaxThreads, RenderWhileTheHostUpdatesParametersBypassAndState)
{
    AaxInstance instance(1, 44100.0f);
    std::vector<std::vector<float>> in(2, std::vector<float>(512, 0.1f));
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    std::atomic<bool> done{false};
    std::thread host([&] {
        std::vector<unsigned char> chunk(sizeof(AAX_SPlugInChunk) + 64);
        auto* record = reinterpret_cast<AAX_SPlugInChunk*>(chunk.data());
        for (int k = 0; k < 400; ++k)
        {
            instance.Update("MasterBypassID", k % 2);
            instance.Update("1", (k % 10) / 10.0);
            instance.Update("4", (k % 5) / 5.0);
            uint32_t size = 0;
            instance.Effect().GetChunkSize(0x7A306465, &size);
            record->fSize = int32_t(size);
            instance.Effect().GetChunk(0x7A306465, record);
            if (k % 50 == 0)
                instance.Effect().SetChunk(0x7A306465, record);
        }
        done = true;
    });
    int calls = 0;
    while (!done || calls < 100)
    {
        instance.Render(in, out, 0, 1 + calls % 512);
        ++calls;
    }
    host.join();
    EXPECT_GE(calls, 100);
}
}  // namespace
