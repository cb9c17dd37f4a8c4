#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tests/tools/BrokenDataFolders.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

// `cirrane render` as a user runs it, on files.
namespace
{
// At Classic quality (the first versions' rendering): the default 512-frame
// blocks take the short-block path.
constexpr int kLatency = 2048;

class RenderCli : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    std::string WriteInput(const std::string& name, std::vector<std::vector<double>> channels, int rate = 44100)
    {
        AudioData audio;
        audio.sampleRate = rate;
        audio.channels = std::move(channels);
        std::string error;
        EXPECT_TRUE(WriteAudioFile(PathOf(name), audio, SampleFormat::kFloat32, error)) << error;
        return PathOf(name);
    }

    AudioData Read(const std::string& path)
    {
        AudioData audio;
        std::string error;
        EXPECT_TRUE(ReadAudioFile(path, audio, error)) << error;
        return audio;
    }

    ProgramRun Render(const std::string& in, const std::string& out, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"render", in, out, "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        return RunProgram(CIRRANE_TOOL, args);
    }

    // A click a second into an otherwise silent 2.5 s file.
    std::string Click() { return WriteInput("click.wav", {Impulse(110250, 44100, 0.8)}); }

    TempFolder mFolder;
};
}

TEST_F(RenderCli, ClickOnTheRightArrivesEarlierAndLouderOnTheRight)
{
    const std::string out = PathOf("right.wav");
    const ProgramRun run = Render(Click(), out, {"--azimuth", "90", "--quality", "classic"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const AudioData audio = Read(out);
    ASSERT_EQ(audio.channels.size(), 2u);
    ASSERT_EQ(audio.Frames(), 110250);
    EXPECT_EQ(audio.sampleRate, 44100);
    const auto& left = audio.channels[0];
    const auto& right = audio.channels[1];
    EXPECT_GT(Energy(right), 2.0 * Energy(left));
    const size_t rightOnset = FirstAbove(right, 1e-3), leftOnset = FirstAbove(left, 1e-3);
    EXPECT_LT(rightOnset, leftOnset);
    // Latency-compensated: the sound follows the click by the head model's
    // flight time (3.8 ms to the near ear), not by the plug-in's latency.
    EXPECT_GE(rightOnset, 44100u + 150u);
    EXPECT_LE(rightOnset, 44100u + 260u);
}

// The latency `cirrane info` gives for a quality at the rate with blocks
// shorter than the engine's; -1 when it names none.
int InfoLatencyOfShortBlocks(const std::string& quality, int rate)
{
    const ProgramRun run = RunProgram(CIRRANE_TOOL, {"info", "--rate", std::to_string(rate)});
    const size_t at = run.out.find("\n  " + quality + " ");
    int longer = -1, shorter = -1;
    if (run.exitCode != 0 || at == std::string::npos ||
        std::sscanf(run.out.c_str() + at + 3 + quality.size(), "%d and %d frames", &longer, &shorter) != 2)
        return -1;
    return shorter;
}

// At either quality, --raw keeps the latency `cirrane info` reports (Classic
// the first versions') at the start: the compensated output comes that much
// later, after silence at Classic (High's time-aligned responses begin a
// little before their latency).
TEST_F(RenderCli, RawOutputIsShiftedByExactlyTheLatency)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(30000, 4, 0.3), WhiteNoise(30000, 5, 0.3)}, 48000);
    for (const std::string quality : {"Classic", "High"})
    {
        SCOPED_TRACE(quality);
        const int latency = InfoLatencyOfShortBlocks(quality, 48000);
        ASSERT_GT(latency, 0);
        if (quality == "Classic")
        {
            EXPECT_EQ(latency, kLatency);
        }
        const std::vector<std::string> options = {"--azimuth", "-30", "--quality", quality};
        ASSERT_EQ(Render(in, PathOf("aligned.wav"), options).exitCode, 0);
        std::vector<std::string> rawOptions = options;
        rawOptions.push_back("--raw");
        ASSERT_EQ(Render(in, PathOf("raw.wav"), rawOptions).exitCode, 0);
        const AudioData aligned = Read(PathOf("aligned.wav")), raw = Read(PathOf("raw.wav"));
        ASSERT_EQ(raw.Frames(), 30000);
        const size_t shift = static_cast<size_t>(latency);
        for (int c = 0; c < 2; ++c)
        {
            for (size_t t = 0; t < shift && quality == "Classic"; ++t)
                ASSERT_EQ(raw.channels[c][t], 0.0) << t;
            for (size_t t = 0; t + shift < 30000; ++t)
                ASSERT_EQ(raw.channels[c][t + shift], aligned.channels[c][t]) << t;
        }
    }
}

// The bypass delay line is one frame shorter than the latency, so after
// latency compensation the bypassed signal leads the input by one frame.
// The bypassed signal is the input exactly the reported latency late, so the
// compensated output is the input itself.
TEST_F(RenderCli, BypassPassesTheInputAlignedByTheLatency)
{
    const std::vector<double> noise = WhiteNoise(20000, 6, 0.5);
    const std::string in = WriteInput("mono.wav", {noise});
    ASSERT_EQ(Render(in, PathOf("bypass.wav"), {"--bypass", "--quality", "classic"}).exitCode, 0);
    ASSERT_EQ(Render(in, PathOf("bypass-raw.wav"), {"--bypass", "--raw", "--quality", "classic"}).exitCode, 0);
    const AudioData out = Read(PathOf("bypass.wav")), raw = Read(PathOf("bypass-raw.wav"));
    for (int c = 0; c < 2; ++c)
        for (size_t t = 0; t < noise.size(); ++t)
        {
            ASSERT_EQ(out.channels[c][t], static_cast<float>(noise[t])) << t;
            if (t + kLatency < noise.size())
            {
                ASSERT_EQ(raw.channels[c][t + kLatency], static_cast<float>(noise[t])) << t;
            }
        }
}

TEST_F(RenderCli, SavedStateRendersLikeTheOptionsItCameFrom)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(20000, 7, 0.3)});
    const std::string state = PathOf("state.bin");
    ASSERT_EQ(Render(in, PathOf("a.wav"),
                     {"--azimuth", "135", "--elevation", "-20", "--width", "30", "--gain", "-3", "--quality", "classic",
                      "--diffuse-eq", "off", "--save-state", state})
                  .exitCode,
              0);
    // The six values in parameter order.
    ASSERT_EQ(fs::file_size(state), 48u);
    std::vector<double> values(6);
    std::ifstream(state, std::ios::binary).read(reinterpret_cast<char*>(values.data()), 48);
    EXPECT_EQ(values, (std::vector<double>{135.0, -20.0, 30.0, -3.0, 0.0, 0.0}));
    ASSERT_EQ(Render(in, PathOf("b.wav"), {"--state", state}).exitCode, 0);
    const AudioData a = Read(PathOf("a.wav")), b = Read(PathOf("b.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(a.channels[c], b.channels[c]), 0.0);
}

// A state of the first versions (40 bytes; its fifth value, never set, 0)
// renders as they rendered it: Classic quality, no Diffuse EQ.
TEST_F(RenderCli, AFirstVersionsStateRendersAtClassicQuality)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(20000, 10, 0.3)});
    const std::string old = PathOf("old.bin");
    const double values[] = {60.0, 10.0, 1.0, -3.0, 0.0};
    std::ofstream(old, std::ios::binary).write(reinterpret_cast<const char*>(values), sizeof values);
    ASSERT_EQ(Render(in, PathOf("old.wav"), {"--state", old, "--save-state", PathOf("now.bin")}).exitCode, 0);
    ASSERT_EQ(
        Render(in, PathOf("classic.wav"),
               {"--azimuth", "60", "--elevation", "10", "--gain", "-3", "--quality", "classic", "--diffuse-eq", "off"})
            .exitCode,
        0);
    const AudioData a = Read(PathOf("old.wav")), b = Read(PathOf("classic.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(a.channels[c], b.channels[c]), 0.0);
    std::vector<double> now(6);
    std::ifstream(PathOf("now.bin"), std::ios::binary).read(reinterpret_cast<char*>(now.data()), 48);
    EXPECT_EQ(now, (std::vector<double>{60.0, 10.0, 1.0, -3.0, 0.0, 0.0}));
}

// --quality and --diffuse-eq take their values' names in any case or their
// numbers, and automation points of the same names set them as the options
// do; anything else is one line naming the option, exit code 2, no file.
TEST_F(RenderCli, QualityAndDiffuseEqByOptionAndByAutomation)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(20000, 11, 0.3)});
    struct Good
    {
        std::vector<std::string> options;
        double quality, diffuseEq;
    };
    const Good good[] = {{{}, 1.0, 1.0},
                         {{"--quality", "classic"}, 0.0, 1.0},
                         {{"--quality", "High", "--diffuse-eq", "OFF"}, 1.0, 0.0},
                         {{"--quality", "0", "--diffuse-eq", "1"}, 0.0, 1.0},
                         {{"--quality", "1", "--diffuse-eq", "0"}, 1.0, 0.0}};
    for (const Good& g : good)
    {
        SCOPED_TRACE(testing::PrintToString(g.options));
        std::vector<std::string> options = g.options;
        options.insert(options.end(), {"--save-state", PathOf("state.bin")});
        const ProgramRun run = Render(in, PathOf("out.wav"), options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<double> values(6);
        std::ifstream(PathOf("state.bin"), std::ios::binary).read(reinterpret_cast<char*>(values.data()), 48);
        EXPECT_EQ(values[4], g.quality);
        EXPECT_EQ(values[5], g.diffuseEq);
    }

    const std::string csv = PathOf("auto.csv");
    std::ofstream(csv) << "frame,parameter,value\n0,quality,classic\n0,diffuse-eq,off\n";
    ASSERT_EQ(Render(in, PathOf("automated.wav"), {"--automation", csv}).exitCode, 0);
    ASSERT_EQ(Render(in, PathOf("options.wav"), {"--quality", "classic", "--diffuse-eq", "off"}).exitCode, 0);
    const AudioData automated = Read(PathOf("automated.wav")), options = Read(PathOf("options.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(automated.channels[c], options.channels[c]), 0.0);

    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"--quality", "medium"}, "cirrane render: --quality takes classic or high (or 0 or 1), not 'medium'\n"},
        {{"--quality", "2"}, "cirrane render: --quality takes classic or high (or 0 or 1), not '2'\n"},
        {{"--quality", "0.5"}, "--quality takes classic or high"},
        {{"--diffuse-eq", "yes"}, "cirrane render: --diffuse-eq takes off or on (or 0 or 1), not 'yes'\n"},
    };
    for (const auto& [options, says] : bad)
    {
        SCOPED_TRACE(testing::PrintToString(options));
        const ProgramRun run = Render(in, PathOf("refused.wav"), options);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(PathOf("refused.wav")));
    }
}

// A Quality switch during the input: the output keeps the compensation of
// the input's start; up to the switch it is the unswitched render's, and when
// the switch changes the latency, one warning line says by how much what
// follows is shifted.
TEST_F(RenderCli, AQualitySwitchDuringTheInputKeepsTheStartsCompensationAndSaysSo)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(44100, 12, 0.3)});
    const int high = InfoLatencyOfShortBlocks("High", 44100), classic = InfoLatencyOfShortBlocks("Classic", 44100);
    ASSERT_GT(high, 0);
    ASSERT_EQ(classic, kLatency);
    const std::string csv = PathOf("switch.csv");
    std::ofstream(csv) << "frame,parameter,value\n22050,quality,classic\n";
    const ProgramRun run = Render(in, PathOf("switched.wav"), {"--automation", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(Render(in, PathOf("high.wav"), {}).exitCode, 0);
    const AudioData switched = Read(PathOf("switched.wav")), plain = Read(PathOf("high.wav"));
    ASSERT_EQ(switched.Frames(), 44100);
    // The switch takes effect with the 512-frame block holding its frame.
    constexpr size_t kSwitchBlock = 22016;
    for (int c = 0; c < 2; ++c)
        for (size_t t = 0; t + static_cast<size_t>(high) < kSwitchBlock; ++t)
            ASSERT_EQ(switched.channels[c][t], plain.channels[c][t]) << t;
    if (high == classic)
    {
        EXPECT_EQ(run.err, "");
        return;
    }
    const std::string warning = "cirrane render: warning: the latency changes from " + std::to_string(high) + " to " +
                                std::to_string(classic) + " frames at frame " + std::to_string(kSwitchBlock) +
                                " (a Quality switch); the output after it is " +
                                std::to_string(std::abs(classic - high)) + " frames " +
                                (classic > high ? "later" : "earlier") + ", not realigned\n";
    EXPECT_EQ(run.err, warning);
}

// At Classic quality, the first versions' timing of a change.
TEST_F(RenderCli, AutomationChangesGainAtItsFrame)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(88200, 8, 0.3)});
    const std::string csv = PathOf("auto.csv");
    std::ofstream(csv) << "frame,parameter,value\n# quieter after one second\n44100,gain,-12\n";
    ASSERT_EQ(Render(in, PathOf("plain.wav"), {"--quality", "classic"}).exitCode, 0);
    const ProgramRun run = Render(in, PathOf("auto.wav"), {"--automation", csv, "--quality", "classic"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const AudioData plain = Read(PathOf("plain.wav")), automated = Read(PathOf("auto.wav"));
    // The change lands at the start of the block holding frame 44100, and the
    // gain glides there from 1 with a time constant of about 1000 samples.
    for (size_t t = 0; t < 43000; ++t)
        ASSERT_EQ(automated.channels[0][t], plain.channels[0][t]) << t;
    const double target = std::pow(10.0, -12.0 / 20.0);
    for (size_t t = 70000; t < 88200; t += 97)
    {
        if (std::fabs(plain.channels[0][t]) > 1e-3)
        {
            ASSERT_NEAR(automated.channels[0][t] / plain.channels[0][t], target, 1e-4) << t;
        }
    }
}

TEST_F(RenderCli, SixteenBitOutputIsDitheredWithinTwoSteps)
{
    const std::string in = WriteInput("noise.wav", {WhiteNoise(20000, 9, 0.3)});
    ASSERT_EQ(Render(in, PathOf("f.wav")).exitCode, 0);
    ASSERT_EQ(Render(in, PathOf("s.wav"), {"--format", "s16"}).exitCode, 0);
    const AudioData f = Read(PathOf("f.wav")), s = Read(PathOf("s.wav"));
    EXPECT_LE(MaxAbsDiff(f.channels[0], s.channels[0]), 2.0 / 32768.0);
    // A difference of exactly zero would mean the output was never reduced to 16 bits.
    EXPECT_GT(MaxAbsDiff(f.channels[0], s.channels[0]), 0.0);
}

TEST_F(RenderCli, BadInputGivesOneLineExitCodeTwoAndNoFile)
{
    const std::string good = WriteInput("good.wav", {WhiteNoise(1000, 1)});
    const std::string triple = WriteInput("three.wav", {WhiteNoise(100, 1), WhiteNoise(100, 2), WhiteNoise(100, 3)});
    const std::string slow = WriteInput("slow.wav", {WhiteNoise(100, 1)}, 4000);
    const std::string csv = PathOf("bad.csv");
    std::ofstream(csv) << "frame,parameter,value\n0,azimuth,10\n5,volume,3\n";
    std::ofstream(PathOf("text.wav")) << "not audio";

    struct Case
    {
        std::string in;
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {PathOf("missing.wav"), {}, "cannot read"},
        {PathOf("text.wav"), {}, "cannot read"},
        {triple, {}, "3 channels"},
        {slow, {}, "4000 Hz"},
        {good, {"--azimuth", "200"}, "--azimuth"},
        {good, {"--gain", "nan"}, "--gain"},
        {good, {"--block", "0"}, "--block"},
        {good, {"--block", "8193"}, "--block"},
        {good, {"--orbit", "0"}, "--orbit"},
        {good, {"--format", "u8"}, "--format"},
        {good, {"--automation", csv}, "line 3"},
        {good, {"--hrtf", mFolder.Path()}, "not an HRTF data folder"},
        {good, {"--state", PathOf("nothing.bin")}, "state file"},
    };
    for (const Case& c : cases)
    {
        const std::string out = PathOf("out.wav");
        const ProgramRun run = Render(c.in, out, c.options);
        EXPECT_EQ(run.exitCode, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.says;
    }
    const auto goodSize = fs::file_size(good);
    const ProgramRun same = Render(good, good);
    EXPECT_EQ(same.exitCode, 2);
    EXPECT_EQ(fs::file_size(good), goodSize) << "the input is left alone";
    EXPECT_EQ(Read(good).Frames(), 1000);
    for (const auto& entry : fs::directory_iterator(mFolder.Path()))
        EXPECT_EQ(entry.path().string().find("/.cirrane-"), std::string::npos) << "no temporary file is left";
}

// A folder with its marker but not a complete set is refused by render and
// reported by info; the shipped set is complete.
TEST_F(RenderCli, IncompleteDataFoldersAreRefusedNamingWhatIsMissing)
{
    const std::string in = WriteInput("good.wav", {WhiteNoise(1000, 1)});
    const std::string shipped = std::string(CIRRANE_SOURCE_DIR) + "/resources";
    for (const BrokenDataFolder& c : BrokenDataFolders())
    {
        SCOPED_TRACE(c.name);
        const std::string folder = PathOf("broken");
        ASSERT_TRUE(MakeBrokenDataFolder(c.name, shipped, folder));
        const std::string out = PathOf("out.wav");
        const ProgramRun run = Render(in, out, {"--hrtf", folder});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(folder), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(out));

        const ProgramRun info = RunProgram(CIRRANE_TOOL, {"info", "--hrtf", folder});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find("HRTF set: incomplete"), std::string::npos) << info.out;
        fs::remove_all(folder);
    }
    for (const auto& entry : fs::directory_iterator(mFolder.Path()))
        EXPECT_EQ(entry.path().string().find("/.cirrane-"), std::string::npos) << "no temporary file is left";
    const ProgramRun info = RunProgram(CIRRANE_TOOL, {"info"});
    EXPECT_NE(info.out.find("HRTF set: complete"), std::string::npos) << info.out;
}

TEST_F(RenderCli, SofaFileIsTheShippedSetsSourceAndTheStateCarriesIt)
{
    const char* debianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
    if (!fs::exists(debianSet))
        GTEST_SKIP() << debianSet << " is not installed";
    const std::string sofa = PathOf("kemar.sofa");
    fs::copy_file(debianSet, sofa);
    const std::string in = Click();
    // At Classic quality: High's Diffuse EQ is the average of what each set covers, which differs.
    ASSERT_EQ(Render(in, PathOf("shipped.wav"), {"--azimuth", "-60", "--quality", "classic"}).exitCode, 0);
    ProgramRun run =
        Render(in, PathOf("sofa.wav"),
               {"--azimuth", "-60", "--quality", "classic", "--hrtf", sofa, "--save-state", PathOf("state.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The shipped set is this file's import, stored as 16-bit data files; the
    // conversion's level calibration over the whole grid now interpolates
    // between measurements where the data files repeat one, which makes the
    // file 0.02 dB louder.
    const AudioData shipped = Read(PathOf("shipped.wav")), chosen = Read(PathOf("sofa.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_LT(MaxAbsDiff(shipped.channels[c], chosen.channels[c]), 5e-3 * PeakAbs(shipped.channels[c])) << c;

    // The state names the file: it renders the same without --hrtf.
    EXPECT_GT(fs::file_size(PathOf("state.bin")), 48u);
    run = Render(in, PathOf("again.wav"), {"--state", PathOf("state.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const AudioData again = Read(PathOf("again.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(chosen.channels[c], again.channels[c]), 0.0) << c;

    // Gone: the shipped set plays, and the user is told.
    fs::remove(sofa);
    run = Render(in, PathOf("gone.wav"), {"--state", PathOf("state.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("HRTF file not found: kemar.sofa; the shipped set plays"), std::string::npos) << run.err;
    const AudioData gone = Read(PathOf("gone.wav"));
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(shipped.channels[c], gone.channels[c]), 0.0) << c;
    // --hrtf naming a missing file is refused outright.
    run = Render(in, PathOf("refused.wav"), {"--hrtf", sofa});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(fs::exists(PathOf("refused.wav")));
}
