// Render calls as the host makes them: a context without a transport node,
// and an automated render against the command-line tool. Latency, bypass,
// transport edges and direction are checked for every host in tests/conformance.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/plugin/SecureRestarter.h"
#include "framework/MakeFourCC.h"
#include "tests/host/aax/AaxTestSignals.h"
#include "tests/host/lv2/WavFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"

namespace
{
// A host that hands the context no transport node never stops the instance:
// it renders what it renders on a playing transport.
TEST(AaxRender, WithoutATransportNodeItPlaysAsOnAPlayingTransport)
{
    const std::vector<std::vector<float>> noise(2, WhiteNoise<float>(16384, 7, 0.5));
    AaxInstance playing(1, 44100.0f);
    AaxInstance without(1, 44100.0f);
    without.RemoveTransportNode();
    const auto expected = playing.RenderSignal(noise, Fixed(256));
    const auto got = without.RenderSignal(noise, Fixed(256));
    EXPECT_GT(PeakAbs(got[0]), 0.01f);
    EXPECT_GT(PeakAbs(got[1]), 0.01f);
    EXPECT_LE(MaxAbsDiffSameLength(got[0], expected[0]), 1e-6);
    EXPECT_LE(MaxAbsDiffSameLength(got[1], expected[1]), 1e-6);
}

// ---- Against the command-line tool -------------------------------------------
struct ScratchDir
{
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array. On failure the path stays empty, which the test checks before using it.
    ScratchDir()
    {
        char pattern[] = "/tmp/cirrane-aax-XXXXXX";
        path = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~ScratchDir()
    {
        // The overload with an error code does not report file errors by throwing; an exception
        // leaving a destructor would end the test program.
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
    std::vector<std::vector<float>> in{WhiteNoise<float>(kBlock * 200, 31, 0.5)};
    // Silent where the host fades in after its transport starts; the tool starts before its input and does not.
    std::fill(in[0].begin(), in[0].begin() + SecureRestarter::kFadeFrames, 0.0f);
    ASSERT_TRUE(WriteFloatWav(dir / "in.wav", in, 44100));
    {
        std::ofstream csv(dir / "auto.csv");
        csv << "frame,parameter,value\n"
            << kBlock * 40 << ",azimuth,-90\n"
            << kBlock * 60 << ",width,30\n"
            << kBlock * 90 << ",gain,-12\n"
            << kBlock * 100 << ",diffuse-eq,off\n"
            << kBlock * 120 << ",bypass,1\n"
            << kBlock * 150 << ",bypass,0\n"
            << kBlock * 170 << ",elevation,20\n"
            << kBlock * 180 << ",quality,classic\n";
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
        if (frame == kBlock * 100)
            instance.Update("6", 0.0);  // Diffuse EQ off
        if (frame == kBlock * 120)
            instance.Update("MasterBypassID", 1.0);
        if (frame == kBlock * 150)
            instance.Update("MasterBypassID", 0.0);
        if (frame == kBlock * 170)
            instance.Update("2", Normalized(instance, "2", 20.0));
        if (frame == kBlock * 180)
            instance.Update("5", 0.0);  // Quality Classic
    });
    EXPECT_GT(MaxAbsDiffSameLength(aax[0], aax[1]), 1e-3);
    EXPECT_LE(MaxAbsDiffSameLength(aax[0], cli[0]), 1e-6);
    EXPECT_LE(MaxAbsDiffSameLength(aax[1], cli[1]), 1e-6);
}

// The chunk a session stores is the state file the tool writes for the same
// settings, byte for byte: either one loads in the other.
TEST(AaxRender, TheChunkHoldsTheBytesTheToolSavesForTheSameSettings)
{
    const std::string tool = CIRRANE_TOOL_PATH;
    if (tool.empty())
        GTEST_SKIP() << "this build has no cirrane tool";
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(WriteFloatWav(dir / "in.wav", {std::vector<float>(2048, 0.0f)}, 48000));
    const ProgramRun run =
        RunProgram(tool, {"render", dir / "in.wav", dir / "out.wav", "--quiet", "--azimuth", "90", "--gain", "-6",
                          "--quality", "classic", "--diffuse-eq", "off", "--save-state", dir / "state.bin"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(dir / "state.bin", std::ios::binary);
    const std::vector<char> saved{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

    AaxInstance instance(0, 48000.0f);
    ASSERT_EQ(instance.Update("1", Normalized(instance, "1", 90.0)), AAX_SUCCESS);
    ASSERT_EQ(instance.Update("4", Normalized(instance, "4", -6.0)), AAX_SUCCESS);
    ASSERT_EQ(instance.Update("5", 0.0), AAX_SUCCESS);
    ASSERT_EQ(instance.Update("6", 0.0), AAX_SUCCESS);
    uint32_t size = 0;
    ASSERT_EQ(instance.Effect().GetChunkSize(MakeFourCC("z0de"), &size), AAX_SUCCESS);
    std::vector<char> record(sizeof(AAX_SPlugInChunk) + size, 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    chunk->fSize = static_cast<int32_t>(size);
    ASSERT_EQ(instance.Effect().GetChunk(MakeFourCC("z0de"), chunk), AAX_SUCCESS);
    EXPECT_EQ(std::vector<char>(chunk->fData, chunk->fData + chunk->fSize), saved);
    EXPECT_EQ(saved.size(), 48u);
}
}  // namespace
