/*
 * Checks the plotted series as numbers and the plot command as a program. For the numbers, a
 * plug-in is created on the shipped data and its series compared against what a head must do: the
 * nearer ear leads and is louder, the left half mirrors the right, and the sample rate does not
 * matter. For the command, the tests look at the exit code, the error text and the output folder,
 * without judging the picture itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tools/cirrane/HrtfPlot.h"

namespace fs = std::filesystem;

// `cirrane hrtf plot`: the series it draws, computed from the plug-in's output
// for the shipped set, and the command's handling of its options.
namespace
{
// Creates a fresh plug-in for each call, so no state passes from one elevation or rate to the
// next; the plug-in is gone when the series is returned.
HrtfPlotSeries ShippedSeries(double elevation, int rate)
{
    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_RESOURCE_DIR;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    return ComputeHrtfPlotSeries(*plug, elevation, rate);
}

// Averages right minus left in dB over the points at or above frequency, positive when the right
// ear is louder. Without such a point it returns 0, which fails the checks at 90 and -90.
double MeanDifferenceAbove(const HrtfPlotSeries& s, const EarMagnitudes& m, double frequency)
{
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < s.frequencies.size(); ++i)
        if (s.frequencies[i] >= frequency)
        {
            sum += m.db[1][i] - m.db[0][i];
            ++n;
        }
    return n ? sum / n : 0.0;
}
}

TEST(HrtfPlot, RightEarEarlierAndLouderForPositiveAzimuth)
{
    const HrtfPlotSeries s = ShippedSeries(0.0, 48000);
    ASSERT_EQ(s.interaural.size(), 73u);  // -180 to 180 in steps of 5
    std::map<int, InterauralPoint> at;
    // Azimuths are multiples of 5, so they survive the cast and each can be looked up together
    // with its negative.
    for (const InterauralPoint& q : s.interaural)
        at[static_cast<int>(q.azimuth)] = q;

    // One sample at 48 kHz is about 0.021 ms, the tolerance for times that should be equal or
    // zero.
    const double sample = 1e3 / 48000;  // ms
    // 0 and 180 are left out because the ears are equally far away there; the loop further down
    // checks those directions for differences near zero.
    for (int a = 5; a < 180; a += 5)
    {
        SCOPED_TRACE("Azimuth " + std::to_string(a));
        EXPECT_GT(at[a].timeMs, 0.0);
        EXPECT_GT(at[a].levelDb, 0.0);
        EXPECT_LT(at[-a].timeMs, 0.0);
        EXPECT_LT(at[-a].levelDb, 0.0);
        // The set's left half mirrors its right half.
        EXPECT_NEAR(at[-a].timeMs, -at[a].timeMs, sample);
        EXPECT_NEAR(at[-a].levelDb, -at[a].levelDb, 0.1);
    }
    EXPECT_GT(at[90].timeMs, 0.5);  // about the head model's 0.65 ms
    EXPECT_GT(at[90].levelDb, 6.0);
    for (int a : {-180, 0, 180})
    {
        SCOPED_TRACE("Azimuth " + std::to_string(a));
        EXPECT_NEAR(at[a].timeMs, 0.0, sample);
        EXPECT_NEAR(at[a].levelDb, 0.0, 0.5);
    }

    // The head's shadow: above 2 kHz the far ear is much quieter.
    ASSERT_EQ(s.magnitudes.size(), 4u);
    for (const EarMagnitudes& m : s.magnitudes)
    {
        SCOPED_TRACE("Azimuth " + std::to_string(m.azimuth));
        const double difference = MeanDifferenceAbove(s, m, 2000.0);
        if (m.azimuth == 90.0)
            EXPECT_GT(difference, 6.0);
        else if (m.azimuth == -90.0)
            EXPECT_LT(difference, -6.0);
        else
            EXPECT_NEAR(difference, 0.0, 1.0);
    }
}

TEST(HrtfPlot, TimeDifferencesDoNotDependOnTheRate)
{
    const HrtfPlotSeries low = ShippedSeries(-20.0, 44100), high = ShippedSeries(-20.0, 96000);
    ASSERT_EQ(low.interaural.size(), high.interaural.size());
    for (size_t i = 0; i < low.interaural.size(); ++i)
    {
        SCOPED_TRACE("Azimuth " + std::to_string(low.interaural[i].azimuth));
        // The tolerance is two samples of the lower rate, about 0.045 ms: each rate can place a
        // delay only as finely as its own samples allow.
        EXPECT_NEAR(low.interaural[i].timeMs, high.interaural[i].timeMs, 2e3 / 44100);
        EXPECT_NEAR(low.interaural[i].levelDb, high.interaural[i].levelDb, 1.0);
    }
}

TEST(HrtfPlotCommand, DrawsAPng)
{
    TempFolder scratch;
    const std::string out = scratch.Path() + "/set.png";
    const ProgramRun run = RunProgram(CIRRANE_TOOL, {"hrtf", "plot", out, "--elevation", "-30", "--rate", "44100"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream in(out, std::ios::binary);
    std::string signature(8, '\0');
    in.read(signature.data(), 8);
    // These are the eight bytes that start every PNG file. They contain line endings on purpose,
    // so the stream must be opened as binary.
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
}

TEST(HrtfPlotCommand, BadOptionsExitTwoAndWriteNothing)
{
    // The faulty inputs have folders of their own because scratch must stay empty: it is where
    // each output would go, and it is checked after each run.
    TempFolder scratch, notASet, markerOnly;
    std::ofstream(markerOnly.Path() + "/dummy.txt").put('\n');  // a data folder without its measurements
    const std::string out = scratch.Path() + "/set.png";
    // "nan" and "48k" test more than the range: a NaN passes a check written as two comparisons
    // for too low and too high, and a lenient parser reads 48 from "48k". The empty row leaves out
    // the output path itself.
    const std::vector<std::vector<std::string>> cases = {
        {out, "--elevation", "41"},
        {out, "--elevation", "-90.5"},
        {out, "--elevation", "nan"},
        {out, "--elevation", "up"},
        {out, "--rate", "7999"},
        {out, "--rate", "384001"},
        {out, "--rate", "48k"},
        {out, "--hrtf", scratch.Path() + "/missing"},
        {out, "--hrtf", notASet.Path()},
        {out, "--hrtf", markerOnly.Path()},
        {out, "--hrtf", scratch.Path() + "/missing.sofa"},
        {out, "--bogus"},
        {scratch.Path() + "/set.jpg"},
        {scratch.Path() + "/no/such/folder/set.png"},
        {},
    };
    for (const std::vector<std::string>& options : cases)
    {
        std::vector<std::string> args{"hrtf", "plot"};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunProgram(CIRRANE_TOOL, args);
        SCOPED_TRACE(::testing::PrintToString(options));
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_FALSE(run.err.empty());
        EXPECT_TRUE(fs::is_empty(scratch.Path()));
    }
}
