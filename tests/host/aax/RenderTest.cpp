// Render calls as the host makes them: latency as reported, direction,
// transport, bypass, and an automated render against the command-line tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "tests/host/aax/AaxTestSignals.h"
#include "tests/host/lv2/WavFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"

namespace
{
constexpr size_t kClickAt = 3000;  // after the start fade
constexpr size_t kLength = 12000;

struct CallPattern
{
    const char* name;
    std::function<std::function<int()>()> make;
};

std::function<int()> RandomLengths()
{
    auto rng = std::make_shared<std::mt19937>(1234);
    return [rng] { return std::uniform_int_distribution<int>(1, 1024)(*rng); };
}

class AaxRenderLatency : public testing::TestWithParam<int>
{
};

// Whatever lengths the host's calls have, the click comes out after the
// latency reported to the controller, plus the sound's flight time to the ears
// (under 5 ms), and the output is the same. (Before it the engine leaves a
// ripple near -110 dB, below the threshold used here: -80 dB.)
TEST_P(AaxRenderLatency, AClickComesOutAfterTheReportedLatencyForEveryCallPattern)
{
    const CallPattern patterns[] = {{"1024", [] { return Fixed(1024); }},
                                    {"64", [] { return Fixed(64); }},
                                    {"random 1..1024", RandomLengths}};
    const int layout = GetParam();
    std::vector<std::vector<float>> first;
    for (const CallPattern& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        AaxInstance instance(layout, 44100.0f);
        const size_t latency = static_cast<size_t>(instance.ReportedLatency());
        const auto out = instance.RenderSignal(Impulses(instance.Inputs(), kLength, kClickAt), pattern.make());
        for (const auto& channel : out)
        {
            const size_t onset = FirstAbove(channel, 1e-4f);
            EXPECT_GE(onset, kClickAt + latency);
            EXPECT_LT(onset, kClickAt + latency + 221);
        }
        if (first.empty())
            first = out;
        for (size_t c = 0; c < out.size(); ++c)
            EXPECT_LE(MaxDiff(out[c], first[c]), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AaxRenderLatency, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) { return info.param == 0 ? "Mono" : "Stereo"; });

TEST(AaxRender, AClickAtAzimuth90IsEarlierAndLouderOnTheRight)
{
    AaxInstance instance(0, 48000.0f);
    ASSERT_EQ(instance.Update("1", Normalized(instance, "1", 90.0)), AAX_SUCCESS);
    const auto out = instance.RenderSignal(Impulses(1, kLength, kClickAt), Fixed(512));
    EXPECT_LT(FirstAbove(out[1]), FirstAbove(out[0]));
    EXPECT_GT(Peak(out[1]), 2.0f * Peak(out[0]));
}

TEST(AaxRender, SilentWhileTheTransportIsStoppedAndFadesInWhenItPlays)
{
    AaxInstance instance(1, 44100.0f);
    const size_t latency = static_cast<size_t>(instance.ReportedLatency());
    std::vector<std::vector<float>> noise(2);
    for (auto& c : noise)
        for (double v : WhiteNoise(16384, 7, 0.5))
            c.push_back(static_cast<float>(v));
    instance.Transport().playing = false;
    const auto stopped = instance.RenderSignal(noise, Fixed(256));
    EXPECT_EQ(Peak(stopped[0]), 0.0f);
    EXPECT_EQ(Peak(stopped[1]), 0.0f);

    instance.Transport().playing = true;
    const auto playing = instance.RenderSignal(noise, Fixed(256));
    auto energy = [&](size_t from, size_t n) {
        double sum = 0.0;
        for (size_t i = from; i < from + n; ++i)
            sum += double(playing[0][i]) * playing[0][i] + double(playing[1][i]) * playing[1][i];
        return sum;
    };
    // The first 256 frames after the latency fade in from silence; later ones are at full level.
    EXPECT_GT(energy(latency + 4096, 256), 0.0);
    EXPECT_LT(energy(latency, 64), 0.25 * energy(latency + 4096, 64) + 1e-12);
}

// A host that hands the context no transport node never stops the instance:
// it renders what it renders on a playing transport.
TEST(AaxRender, WithoutATransportNodeItPlaysAsOnAPlayingTransport)
{
    std::vector<std::vector<float>> noise(2);
    for (auto& c : noise)
        for (double v : WhiteNoise(16384, 7, 0.5))
            c.push_back(static_cast<float>(v));
    AaxInstance playing(1, 44100.0f);
    AaxInstance without(1, 44100.0f);
    without.RemoveTransportNode();
    const auto expected = playing.RenderSignal(noise, Fixed(256));
    const auto got = without.RenderSignal(noise, Fixed(256));
    EXPECT_GT(Peak(got[0]), 0.01f);
    EXPECT_GT(Peak(got[1]), 0.01f);
    EXPECT_LE(MaxDiff(got[0], expected[0]), 1e-6);
    EXPECT_LE(MaxDiff(got[1], expected[1]), 1e-6);
}

// Bypassed from the first call: the input, exactly as late as the reported latency.
TEST(AaxRender, TheBypassPassesTheInputDelayedByTheReportedLatency)
{
    for (int layout : {0, 1})
    {
        SCOPED_TRACE(layout);
        AaxInstance instance(layout, 96000.0f);
        ASSERT_EQ(instance.Update("MasterBypassID", 1.0), AAX_SUCCESS);
        const size_t delay = static_cast<size_t>(instance.ReportedLatency());
        std::vector<std::vector<float>> in(static_cast<size_t>(instance.Inputs()));
        for (size_t c = 0; c < in.size(); ++c)
            for (double v : WhiteNoise(8192, static_cast<uint32_t>(11 + c)))
                in[c].push_back(static_cast<float>(v));
        const auto out = instance.RenderSignal(in, RandomLengths());
        for (size_t c = 0; c < out.size(); ++c)
        {
            const std::vector<float>& source = in[std::min(c, in.size() - 1)];
            for (size_t i = 0; i < delay; ++i)
                ASSERT_EQ(out[c][i], 0.0f) << i;
            for (size_t i = delay; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], source[i - delay]) << c << " " << i;
        }
    }
}

// ---- Against the command-line tool -------------------------------------------
struct ScratchDir
{
    ScratchDir()
    {
        char pattern[] = "/tmp/cirrane-aax-XXXXXX";
        path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~ScratchDir()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string operator/(const char* name) const { return path + "/" + name; }
    std::string path;
};

TEST(AaxRender, AnAutomatedRenderMatchesTheToolWithTheSameAutomation)
{
    const std::string tool = CIRRANE_TOOL_PATH;
    if (tool.empty())
        GTEST_SKIP() << "the cirrane tool is not part of this build";
    constexpr int kBlock = 1024;
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    std::vector<std::vector<float>> in(1);
    for (double v : WhiteNoise(kBlock * 200, 31, 0.5))
        in[0].push_back(static_cast<float>(v));
    ASSERT_TRUE(WriteFloatWav(dir / "in.wav", in, 44100));
    {
        std::ofstream csv(dir / "auto.csv");
        csv << "frame,parameter,value\n"
            << kBlock * 40 << ",azimuth,-90\n"
            << kBlock * 60 << ",width,30\n"
            << kBlock * 90 << ",gain,-12\n"
            << kBlock * 120 << ",bypass,1\n"
            << kBlock * 150 << ",bypass,0\n"
            << kBlock * 170 << ",elevation,20\n";
    }
    const ProgramRun run = RunProgram(tool, {"render", dir / "in.wav", dir / "out.wav", "--raw", "--quiet", "--block",
                                             std::to_string(kBlock), "--automation", dir / "auto.csv", "--hrtf",
                                             std::string(CIRRANE_AAX_BUNDLE_DIR) + "/Contents/Resources"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto cli = ReadWav(dir / "out.wav");
    ASSERT_EQ(cli.size(), 2u);

    AaxInstance instance(0, 44100.0f);
    const auto aax = instance.RenderSignal(in, Fixed(kBlock), [&](size_t frame) {
        if (frame == kBlock * 40)
            instance.Update("1", Normalized(instance, "1", -90.0));
        if (frame == kBlock * 60)
            instance.Update("3", Normalized(instance, "3", 30.0));
        if (frame == kBlock * 90)
            instance.Update("4", Normalized(instance, "4", -12.0));
        if (frame == kBlock * 120)
            instance.Update("MasterBypassID", 1.0);
        if (frame == kBlock * 150)
            instance.Update("MasterBypassID", 0.0);
        if (frame == kBlock * 170)
            instance.Update("2", Normalized(instance, "2", 20.0));
    });
    EXPECT_GT(MaxDiff(aax[0], aax[1]), 1e-3);
    EXPECT_LE(MaxDiff(aax[0], cli[0]), 1e-6);
    EXPECT_LE(MaxDiff(aax[1], cli[1]), 1e-6);
}
}  // namespace
