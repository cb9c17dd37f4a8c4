#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

// `cirrane render` from the input's first frame on: a render starts as a
// host starts playback before the file, so that the file's start is heard
// in full whatever --block, and --orbit turns from the starting Azimuth.
namespace
{
class RenderStart : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    std::string WriteInput(const std::string& name, std::vector<double> samples)
    {
        AudioData audio;
        audio.sampleRate = 44100;
        audio.channels = {std::move(samples)};
        std::string error;
        EXPECT_TRUE(WriteAudioFile(PathOf(name), audio, SampleFormat::kFloat32, error)) << error;
        return PathOf(name);
    }

    // Both ears of OUT rendered from `in` with these options; empty when the render failed.
    std::vector<std::vector<double>> Render(const std::string& in, const std::string& out,
                                            std::vector<std::string> options)
    {
        std::vector<std::string> args = {"render", in, PathOf(out), "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        const ProgramRun run = RunProgram(CIRRANE_TOOL, args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        AudioData audio;
        std::string error;
        if (run.exitCode != 0 || !ReadAudioFile(PathOf(out), audio, error) || audio.channels.size() != 2)
            return {};
        return audio.channels;
    }

    TempFolder mFolder;
};

// Energy over both ears in [from, from + n).
double EnergyIn(const std::vector<std::vector<double>>& ears, size_t from, size_t n)
{
    double sum = 0.0;
    for (const auto& ear : ears)
        for (size_t t = from; t < from + n; ++t)
            sum += ear[t] * ear[t];
    return sum;
}

// The largest difference over both ears in [from, to).
double MaxDiffIn(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b, size_t from,
                 size_t to)
{
    double diff = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = from; t < to; ++t)
            diff = std::max(diff, std::fabs(a[c][t] - b[c][t]));
    return diff;
}
}

// A click at frame 0 or 200 comes out as loud (within 0.01 dB), and as soon
// after its frame, as the same click 30000 frames later, at every block size
// on either processing path; the output is exactly as long as the input.
TEST_F(RenderStart, AClickAtTheFirstFramesComesOutAtFullLevelAtEveryBlockSize)
{
    constexpr int kLater = 30000;
    constexpr size_t kWindow = 4096;  // the click's response and its flight time
    for (int at : {0, 200})
    {
        std::vector<double> clicks(static_cast<size_t>(at) + kLater + 2 * kWindow, 0.0);
        clicks[static_cast<size_t>(at)] = 0.5;
        clicks[static_cast<size_t>(at) + kLater] = 0.5;
        const std::string in = WriteInput("clicks-" + std::to_string(at) + ".wav", clicks);
        for (int block : {64, 512, 1024, 4096})
        {
            SCOPED_TRACE(testing::Message() << "click at " << at << ", --block " << block);
            const auto out = Render(in, "out.wav", {"--azimuth", "60", "--block", std::to_string(block)});
            ASSERT_EQ(out.size(), 2u);
            ASSERT_EQ(out[0].size(), clicks.size());
            const size_t early = static_cast<size_t>(at), late = early + kLater;
            const double lateEnergy = EnergyIn(out, late, kWindow);
            ASSERT_GT(lateEnergy, 1e-3);
            EXPECT_NEAR(10.0 * std::log10(EnergyIn(out, early, kWindow) / lateEnergy), 0.0, 0.01);
            for (size_t c = 0; c < 2; ++c)
            {
                const std::vector<double> earlyEar(out[c].begin() + static_cast<std::ptrdiff_t>(early), out[c].end());
                const std::vector<double> lateEar(out[c].begin() + static_cast<std::ptrdiff_t>(late), out[c].end());
                EXPECT_EQ(FirstAbove(earlyEar, 1e-3), FirstAbove(lateEar, 1e-3)) << "ear " << c;
            }
        }
    }
}

// --orbit turns from --azimuth, or from the Azimuth of a --state without it:
// at Classic quality, over the first 1024-frame block (the direction the
// engine takes first) it renders what that Azimuth renders still, not what
// Azimuth 0 renders, and half a second on it has moved away.
TEST_F(RenderStart, AnOrbitStartsAtTheStartingAzimuth)
{
    const std::string in = WriteInput("noise.wav", WhiteNoise(44100, 12, 0.3));
    const std::string state = PathOf("state.bin");
    ASSERT_FALSE(Render(in, "from-state.wav", {"--azimuth", "-120", "--save-state", state}).empty());

    struct Case
    {
        std::vector<std::string> options;
        double azimuth;  // the orbit's start
    };
    const Case cases[] = {
        {{"--azimuth", "90"}, 90.0},
        {{"--state", state}, -120.0},
        {{"--state", state, "--azimuth", "45"}, 45.0},
    };
    const auto atZero = Render(in, "zero.wav", {"--azimuth", "0", "--quality", "classic"});
    ASSERT_EQ(atZero.size(), 2u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.azimuth);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--orbit", "2", "--quality", "classic"});
        const auto orbit = Render(in, "orbit.wav", options);
        const auto still = Render(in, "still.wav", {"--azimuth", std::to_string(c.azimuth), "--quality", "classic"});
        ASSERT_EQ(orbit.size(), 2u);
        ASSERT_EQ(still.size(), 2u);
        EXPECT_LT(MaxDiffIn(orbit, still, 0, 1024), 1e-6);
        EXPECT_GT(MaxDiffIn(orbit, atZero, 0, 1024), 1e-2);
        EXPECT_GT(MaxDiffIn(orbit, still, 22050, 23074), 1e-2);
    }
}

// --orbit drives Azimuth: an automation file that moves it too is refused
// (one line, exit code 2, no output file, nothing left behind); one that
// automates only other parameters renders.
TEST_F(RenderStart, AnOrbitRefusesAzimuthAutomation)
{
    const std::string in = WriteInput("noise.wav", WhiteNoise(20000, 13, 0.3));
    struct Case
    {
        const char* csv;
        int exitCode;
    };
    const Case cases[] = {
        {"frame,parameter,value\n0,gain,-3\n# then a turn\n5000,azimuth,30\n", 2},
        {"frame,parameter,value\n0,gain,-3\n5000,elevation,20\n", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.csv);
        const std::string csv = PathOf("auto.csv");
        std::ofstream(csv) << c.csv;
        const std::string out = PathOf("out.wav");
        const ProgramRun run =
            RunProgram(CIRRANE_TOOL, {"render", in, out, "--quiet", "--orbit", "2", "--automation", csv});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(fs::exists(out), c.exitCode == 0);
        if (c.exitCode == 0)
            continue;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find("--orbit"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mFolder.Path()))
            ++files;
        EXPECT_EQ(files, 2u) << "only the input and the automation file";
    }
}
