#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/convolution/FftPlans1.h"
#include "framework/IEffectDriver.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"
#include "tests/framework/DispatchSteps.h"

namespace
{
// A host through the driver, on buffers it owns, so that nothing but the
// plug-in and the driver can allocate while it runs. Mono in, stereo out.
struct DriverHost
{
    DriverHost(IEffectBase& p, double rate, int block) : driver(p, ApiKind::kStandalone), frames(block)
    {
        const std::vector<double> noise = WhiteNoise(block, 21, 0.3);
        in.assign(noise.begin(), noise.end());
        left.resize(static_cast<size_t>(block));
        right.resize(static_cast<size_t>(block));
        driver.SetTransport(&transport);
        driver.Prepare(rate, block, 1, 2);
    }

    void Run(bool bypassed = false)
    {
        const float* ins[1] = {in.data()};
        float* outs[2] = {left.data(), right.data()};
        driver.Process(ins, outs, frames, bypassed);
    }

    TestTransport transport;  // outlives the driver, which detaches it
    IEffectDriver driver;
    int frames;
    std::vector<float> in, left, right;
};

// A host on the base's own dispatch calls, which also marks a channel
// unconnected for a cycle. Stereo in, stereo out.
struct BareHost
{
    BareHost(IEffectBase& p, double rate, int block, int nInputs = 1) : plug(p), frames(block), inputs(nInputs)
    {
        const std::vector<double> noise = WhiteNoise(block, 21, 0.3);
        in.assign(noise.begin(), noise.end());
        left.resize(static_cast<size_t>(block));
        right.resize(static_cast<size_t>(block));
        DispatchSteps(plug).SetTransportSource(&transport);
        DispatchSteps(plug).MarkInputsConnected(0, plug.NInChannels(), true);
        DispatchSteps(plug).MarkOutputsConnected(0, plug.NOutChannels(), true);
        DispatchSteps(plug).CreateBypassDelay();
        DispatchSteps(plug).ChangeBlockSize(block);
        DispatchSteps(plug).ChangeSampleRate(rate);
        plug.PrepareProcessing();
    }
    ~BareHost() { DispatchSteps(plug).SetTransportSource(nullptr); }

    // One host cycle; the ears' outputs differ off-centre once signal is through.
    // A stereo host may leave its second input unconnected for the cycle.
    void Run(bool secondInput = true)
    {
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {left.data(), right.data()};
        std::lock_guard lock(plug.Mutex());
        DispatchSteps(plug).ApplyHostChannelCounts(inputs, 2, 0);
        if (inputs > 1)
            DispatchSteps(plug).MarkInputsConnected(1, 1, secondInput);
        DispatchSteps(plug).BindInputs(0, inputs, ins, frames);
        DispatchSteps(plug).BindOutputs(0, 2, outs);
        DispatchSteps(plug).RunProcessBlock(frames);
    }

    IEffectBase& plug;
    int frames;
    int inputs;
    TestTransport transport;
    std::vector<float> in, left, right;
};
}

// From the first call after the prepare step: the first runs, a parameter
// sweep, bypass toggles, a transport stop and restart, a restart inside a
// render call and a move to another thread allocate nothing, free nothing and
// make no FFT plan.
TEST(CirraneAudioThread, NothingAllocatedOrPlannedFromTheFirstRun)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    struct Case
    {
        double rate;
        int block;
    };
    const Case cases[] = {{44100.0, 1024}, {48000.0, 64},  {48000.0, 256},
                          {48000.0, 2048}, {96000.0, 512}, {192000.0, 128}};
    for (const Case& c : cases)
        for (double quality : {kClassic, kHigh})
        {
            SCOPED_TRACE(quality);
            auto plug = MakeCirrane(true, quality);
            DriverHost host(*plug, c.rate, c.block);
            std::atomic<int> stage{0};  // 1: the other thread runs; 2: it has run; 3: it may end
            std::thread other([&] {
                while (stage.load() != 1)
                    std::this_thread::yield();
                for (int i = 0; i < 40; ++i)
                    host.Run();
                stage.store(2);
                while (stage.load() != 3)
                    std::this_thread::yield();
            });

            const long plansBefore = FftPlans1::PlansMade();
            AllocationCounter::Arm();
            for (int i = 0; i < 64; ++i)
            {
                SetPlain(*plug, 0, std::fmod(i * 37.0, 360.0) - 180.0);
                SetPlain(*plug, 1, -90.0 + (i * 13) % 130);
                SetPlain(*plug, 2, 1.0 + (i * 7) % 90);
                SetPlain(*plug, 3, -12.0 + (i * 5) % 24);
                // The equaliser off and on again, then the other rendering and back.
                if (i == 20 || i == 24)
                    SetPlain(*plug, Cirrane::kDiffuseEq, i == 20 ? 0.0 : 1.0);
                if (i == 40 || i == 52)
                    SetPlain(*plug, Cirrane::kQuality, i == 40 ? 1.0 - quality : quality);
                host.Run((i / 16) % 2 == 1);
            }
            host.driver.Restart();
            host.Run();
            host.transport.playing = false;
            for (int i = 0; i < 4; ++i)
                host.Run();
            host.transport.playing = true;
            for (int i = 0; i < 40; ++i)
                host.Run();
            stage.store(1);
            while (stage.load() != 2)
                std::this_thread::yield();
            const long frees = AllocationCounter::Frees();
            const long allocations = AllocationCounter::Disarm();
            stage.store(3);
            other.join();
            EXPECT_EQ(allocations, 0) << c.rate << " Hz, runs of " << c.block;
            EXPECT_EQ(frees, 0) << c.rate << " Hz, runs of " << c.block;
            EXPECT_EQ(FftPlans1::PlansMade(), plansBefore) << c.rate << " Hz, runs of " << c.block;
            EXPECT_GT(PeakAbs(std::vector<double>(host.left.begin(), host.left.end())), 1e-3) << "it did process";
        }
}

// Channels that come and go between cycles (a stereo host connecting its
// second input now and then) neither allocate nor free a channel's storage.
TEST(CirraneAudioThread, ChannelsComingAndGoingAllocateNothing)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    auto plug = MakeCirrane();
    BareHost host(*plug, 48000.0, 256, 2);
    AllocationCounter::Arm();
    for (int i = 0; i < 64; ++i)
        host.Run(i % 3 != 1);
    EXPECT_EQ(AllocationCounter::Frees(), 0);
    EXPECT_EQ(AllocationCounter::Disarm(), 0);
}
