#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/convolution/FftPlans1.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

namespace
{
// A host reduced to the base's dispatch calls on buffers it owns, so that
// nothing but the plug-in can allocate while it runs. Mono in, stereo out.
struct BareHost
{
    BareHost(IEffectBase& p, double rate, int block) : plug(p), frames(block)
    {
        const std::vector<double> noise = WhiteNoise(static_cast<size_t>(block), 21, 0.3);
        in.assign(noise.begin(), noise.end());
        left.resize(static_cast<size_t>(block));
        right.resize(static_cast<size_t>(block));
        plug.SetTransportSource(&transport);
        plug.MarkInputsConnected(0, plug.NInChannels(), true);
        plug.MarkOutputsConnected(0, plug.NOutChannels(), true);
        plug.CreateBypassDelay();
        plug.ChangeBlockSize(block);
        plug.ChangeSampleRate(rate);
        plug.PrepareProcessing();
    }
    ~BareHost() { plug.SetTransportSource(nullptr); }

    // One host cycle; the ears' outputs differ off-centre once signal is through.
    void Run()
    {
        const float* ins[1] = {in.data()};
        float* outs[2] = {left.data(), right.data()};
        std::lock_guard lock(plug.Mutex());
        plug.ApplyHostChannelCounts(1, 2, 0);
        plug.BindInputs(0, 1, ins, frames);
        plug.BindOutputs(0, 2, outs);
        plug.RunProcessBlock(frames);
    }

    IEffectBase& plug;
    int frames;
    TestTransport transport;
    std::vector<float> in, left, right;
};
}

// From the first call after the prepare step: the first runs, a parameter
// sweep, a transport stop and restart and a move to another thread allocate
// nothing and make no FFT plan.
TEST(CirraneAudioThread, NothingAllocatedOrPlannedFromTheFirstRun)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    struct Case { double rate; int block; };
    const Case cases[] = {{44100.0, 1024}, {48000.0, 64}, {48000.0, 256}, {48000.0, 2048}, {96000.0, 512},
                          {192000.0, 128}};
    for (const Case& c : cases)
    {
        auto plug = MakeCirrane();
        BareHost host(*plug, c.rate, c.block);
        std::atomic<int> stage{0};  // 1: the other thread runs; 2: it has run
        std::thread other([&] {
            while (stage.load() != 1)
                std::this_thread::yield();
            for (int i = 0; i < 40; ++i)
                host.Run();
            stage.store(2);
        });

        const long plansBefore = FftPlans1::PlansMade();
        AllocationCounter::Arm();
        for (int i = 0; i < 64; ++i)
        {
            SetPlain(*plug, 0, std::fmod(i * 37.0, 360.0) - 180.0);
            SetPlain(*plug, 1, -90.0 + (i * 13) % 130);
            SetPlain(*plug, 2, 1.0 + (i * 7) % 90);
            SetPlain(*plug, 3, -12.0 + (i * 5) % 24);
            host.Run();
        }
        host.transport.playing = false;
        for (int i = 0; i < 4; ++i)
            host.Run();
        host.transport.playing = true;
        for (int i = 0; i < 40; ++i)
            host.Run();
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
        const long allocations = AllocationCounter::Disarm();
        other.join();
        EXPECT_EQ(allocations, 0) << c.rate << " Hz, runs of " << c.block;
        EXPECT_EQ(FftPlans1::PlansMade(), plansBefore) << c.rate << " Hz, runs of " << c.block;
        EXPECT_GT(PeakAbs(std::vector<double>(host.left.begin(), host.left.end())), 1e-3) << "it did process";
    }
}
