#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "tests/framework/RecordingBase.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"
#include "tests/framework/DispatchSteps.h"

namespace
{
// x delayed by d frames, same length, silence first.
std::vector<double> Delayed(const std::vector<double>& x, int d)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = static_cast<size_t>(d); t < x.size(); ++t)
        y[t] = x[t - static_cast<size_t>(d)];
    return y;
}
}

// Exactly the reported latency late, which is what the host compensates.
TEST(Bypass, MonoInputReachesBothOutputsTheLatencyLate)
{
    RecordingBase base("1-2-0 2-2-0", 1024);
    TestHost host(base, 44100.0, 1024);
    const auto out = host.ProcessDouble({Impulse(2048, 0)}, 2, true);
    EXPECT_EQ(out[0], Impulse(2048, 1024));
    EXPECT_EQ(out[1], Impulse(2048, 1024));
}

// Across blocks of a size that does not divide the latency, each output is its
// own input exactly 1024 frames late.
TEST(Bypass, StereoDelayIsContinuousAcrossBlocks)
{
    RecordingBase base("1-2-0 2-2-0", 1024);
    TestHost host(base, 44100.0, 1024);
    const std::vector<double> left = WhiteNoise(5000, 1);
    const std::vector<double> right = WhiteNoise(5000, 2);
    const auto out = host.ProcessInBlocks({left, right}, 2, 300, true);
    EXPECT_EQ(out[0], Delayed(left, 1024));
    EXPECT_EQ(out[1], Delayed(right, 1024));

    // A new latency restarts the delay silent at its new length.
    base.ChangeLatency(2048);
    const auto later = host.ProcessInBlocks({left, right}, 2, 1000, true);
    EXPECT_EQ(later[0], Delayed(left, 2048));
}

TEST(Bypass, WithoutLatencyOutputsFollowInputsInTheSameBlock)
{
    const std::vector<double> x = WhiteNoise(256, 3);
    {
        RecordingBase base("1-2-0 2-2-0", 0);
        TestHost host(base, 44100.0, 256);
        const auto out = host.ProcessDouble({x}, 2, true);
        EXPECT_EQ(out[0], x);
        EXPECT_EQ(out[1], x) << "output 1 copies input 0 when there is one input";
    }
    {
        // Latency but no delay created: straight through as well.
        RecordingBase base("1-2-0 2-2-0", 1024);
        DispatchSteps(base).ChangeBlockSize(256);
        DispatchSteps(base).MarkInputsConnected(0, 2, true);
        DispatchSteps(base).MarkOutputsConnected(0, 2, true);
        std::vector<double> out0(256, 9.0), out1(256, 9.0);
        const double* ins[] = {x.data(), x.data()};
        double* outs[] = {out0.data(), out1.data()};
        std::lock_guard lock(base.Mutex());
        DispatchSteps(base).BindInputs(0, 2, ins, 256);
        DispatchSteps(base).BindOutputs(0, 2, outs);
        DispatchSteps(base).SetBypassed(true, false);
        DispatchSteps(base).RunProcessBlock(256);
        EXPECT_EQ(out0, x);
        EXPECT_EQ(out1, x);
    }
    {
        // No inputs at all: silence.
        RecordingBase base("0-2-0", 1024);
        TestHost host(base, 44100.0, 16);
        EXPECT_EQ(base.Bypass(), nullptr);
        std::vector<double> out0(16, 9.0), out1(16, 9.0);
        double* outs[] = {out0.data(), out1.data()};
        std::lock_guard lock(base.Mutex());
        DispatchSteps(base).BindOutputs(0, 2, outs);
        DispatchSteps(base).SetBypassed(true, false);
        DispatchSteps(base).RunProcessBlock(16);
        EXPECT_EQ(out0, std::vector<double>(16, 0.0));
        EXPECT_EQ(out1, std::vector<double>(16, 0.0));
    }
}

// A host announcing more outputs than the plug-in has: the delay stays within
// the channel records and the extra host buffers are left alone.
TEST(Bypass, ExtraHostOutputsAreIgnored)
{
    RecordingBase base("1-2-0 2-2-0", 4);
    TestHost host(base, 44100.0, 16);
    const auto out = host.ProcessDouble({Impulse(16, 0), Impulse(16, 1)}, 4, true);
    ASSERT_NE(base.Bypass(), nullptr);
    EXPECT_EQ(base.Bypass()->Outputs(), 2);
    EXPECT_EQ(out[0], Impulse(16, 4));
    EXPECT_EQ(out[1], Impulse(16, 5));
    EXPECT_EQ(out[2], std::vector<double>(16, 0.0));
    EXPECT_EQ(out[3], std::vector<double>(16, 0.0));
}
