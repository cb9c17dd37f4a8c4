/*
 * Steps a gain smoother and a restart fade and checks their values, most of them exactly. The
 * smoother jumps to its first target, glides geometrically to a later one and lands exactly on it.
 * The fade is probed with blocks of ones, so that the output samples are the gains themselves and
 * runs with different call lengths can be compared sample for sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/plugin/ParamSmoother.h"
#include "engine/plugin/SecureRestarter.h"

TEST(ParamSmoother, FirstTargetJumpsThenGlidesAndSnaps)
{
    ParamSmoother gain(10, 0.0, 0.999);
    gain.SetTarget(1.0);
    EXPECT_EQ(gain.Value(), 1.0) << "the first target is taken without smoothing";
    gain.Step();
    EXPECT_EQ(gain.Value(), 1.0);

    // -12 dB as a linear gain: 0.1151292546497 is ln(10) / 20, so the target is about 0.2512.
    const double target = std::exp(-12.0 * 0.1151292546497);
    gain.SetTarget(target);
    gain.Step();
    EXPECT_NEAR(gain.Value(), 1.0 - 0.001 * (1.0 - target), 1e-15) << "0.1% of the remaining distance";
    int steps = 1;
    // The cap turns a glide that never settles into a failed check below, not an endless loop.
    while (!gain.HasConverged() && steps < 100000)
    {
        gain.Step();
        ++steps;
    }
    EXPECT_TRUE(gain.HasConverged());
    EXPECT_EQ(gain.Value(), target) << "snaps exactly once a step moves less than 1e-10";
    // ln(0.7488 / 1e-7) / -ln(0.999) steps: the remaining distance falls below 1e-7.
    EXPECT_NEAR(steps, 15822, 2);

    gain.ResetTo(0.5);
    gain.SetTarget(0.25);
    EXPECT_EQ(gain.Value(), 0.25) << "ResetTo makes the next target jump again";
}

// The fade covers the first kFadeFrames frames after Arm, rising from 0, in
// calls of any length alike; the frames after it, and calls of no frames or
// no channels, are left as they are.
TEST(SecureRestarter, FadesTheFirstFramesAfterArmWhateverTheCallLengths)
{
    constexpr int kFrames = 2 * SecureRestarter::kFadeFrames;
    auto fadeInCalls = [](int call) {
        SecureRestarter restarter;
        ChannelList empty;
        // A call without channels must use up none of the fade, or the first gain collected would
        // not be 0.
        restarter.Apply(empty);
        std::vector<double> gains;
        while (static_cast<int>(gains.size()) < kFrames)
        {
            ChannelList block(2);
            for (SampleBuf& c : block)
            {
                c.Resize(call);
                for (int i = 0; i < call; ++i)
                    c[i] = 1.0;
            }
            restarter.Apply(block);
            // gains still holds only the earlier calls' frames here, so adding call gives the
            // frames faded so far.
            EXPECT_EQ(restarter.Armed(), static_cast<int>(gains.size()) + call < SecureRestarter::kFadeFrames);
            for (int i = 0; i < call; ++i)
            {
                EXPECT_EQ(block[1][i], block[0][i]);
                gains.push_back(block[0][i]);
            }
        }
        return gains;
    };
    const std::vector<double> oneCall = fadeInCalls(kFrames);
    EXPECT_EQ(oneCall[0], 0.0);
    for (int i = 1; i < SecureRestarter::kFadeFrames; ++i)
        ASSERT_GT(oneCall[i], oneCall[i - 1]) << i;
    EXPECT_GT(oneCall[SecureRestarter::kFadeFrames - 1], 0.9999);
    for (int i = SecureRestarter::kFadeFrames; i < kFrames; ++i)
        ASSERT_EQ(oneCall[i], 1.0) << i;
    for (int call : {1, 64, 100, 255, 256})
    {
        std::vector<double> gains = fadeInCalls(call);
        // The last call may run past kFrames, and comparing vectors also compares their lengths.
        gains.resize(kFrames);
        EXPECT_EQ(gains, oneCall) << "calls of " << call;
    }

    SecureRestarter restarter;
    ChannelList block(1);
    block[0].Resize(0);
    restarter.Apply(block);
    EXPECT_TRUE(restarter.Armed()) << "a call of no frames leaves the fade to come";
    block[0].Resize(SecureRestarter::kFadeFrames);
    for (int i = 0; i < SecureRestarter::kFadeFrames; ++i)
        block[0][i] = 1.0;
    restarter.Apply(block);
    EXPECT_EQ(block[0][0], 0.0);
    EXPECT_FALSE(restarter.Armed());
    restarter.Arm();
    // The fade before left frame 0 at 0; without a fresh 1 the check would pass even if Arm did
    // nothing.
    block[0][0] = 1.0;
    restarter.Apply(block);
    EXPECT_EQ(block[0][0], 0.0) << "armed again, the fade starts again";
}
