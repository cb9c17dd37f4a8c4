/*
 * Checks the two parts that keep level changes free of clicks: a smoother that approaches its
 * target by a fixed share per step, and a one-shot fade applied to the first block after a
 * restart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/plugin/ParamSmoother.h"
#include "engine/plugin/SecureRestarter.h"

TEST(ParamSmoother, FirstTargetJumpsThenGlidesAndSnaps)
{
    ParamSmoother gain(10, 0.0, 0.999);
    gain.SetTarget(1.0);
    EXPECT_EQ(gain.Value(), 1.0) << "the first target is taken without smoothing";
    gain.Step();
    EXPECT_EQ(gain.Value(), 1.0);

    const double target = std::exp(-12.0 * 0.1151292546497);
    gain.SetTarget(target);
    gain.Step();
    EXPECT_NEAR(gain.Value(), 1.0 - 0.001 * (1.0 - target), 1e-15) << "0.1% of the remaining distance";
    int steps = 1;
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

TEST(SecureRestarter, FadesFirstHalfOfFirstBlockOnly)
{
    SecureRestarter restarter;
    ChannelList block(2);
    for (SampleBuf& c : block)
    {
        c.Resize(8);
        for (int i = 0; i < 8; ++i)
            c[i] = 1.0;
    }
    ChannelList empty;
    restarter.Apply(empty);
    EXPECT_TRUE(restarter.Armed()) << "an empty list leaves the restarter armed";

    restarter.Apply(block);
    // The rising values follow 0.5 * (1 - cos(2 * pi * i / 7)), so i = 1 gives 0.1883; from the
    // middle on the samples stay unchanged.
    const double expected[8] = {0.0, 0.1883, 0.6113, 0.9505, 1, 1, 1, 1};
    for (const SampleBuf& c : block)
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(c[i], expected[i], 5e-5) << i;
    EXPECT_FALSE(restarter.Armed());

    // The block already holds faded samples, so a second fade would leave 0.1883 * 0.1883, about
    // 0.035.
    restarter.Apply(block);
    EXPECT_NEAR(block[0][1], 0.1883, 5e-5) << "idle after one faded block";
}
