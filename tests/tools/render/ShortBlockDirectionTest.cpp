#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

// `cirrane render` at Classic quality (the first versions' rendering) with
// calls shorter than a block: each 1024-frame block takes its direction from
// the call that brings its first sample. Rendered with 1024-frame calls
// instead (the direct path, one block less latency, which the tool trims
// either way), a change at that block's first frame gives the same output.
namespace
{
constexpr int kBlock = 1024;
// A render starts after a silent lead-in, unfaded: the whole output is compared.
constexpr size_t kComparedFrom = 0;

struct Case
{
    int callFrames;
    int changeFrame;  // the first frame of the call that sets the azimuth
    int blockFrame;   // the first frame of the first block that takes it
};

class ShortBlockDirection : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    AudioData Render(int callFrames, int changeFrame, const std::string& name)
    {
        const std::string csv = PathOf(name + ".csv");
        std::ofstream(csv) << "frame,parameter,value\n" << changeFrame << ",azimuth,90\n";
        const std::string out = PathOf(name + ".wav");
        const ProgramRun run = RunProgram(CIRRANE_TOOL, {"render", mInput, out, "--quiet", "--quality", "classic",
                                                         "--block", std::to_string(callFrames), "--automation", csv});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        AudioData audio;
        std::string error;
        EXPECT_TRUE(ReadAudioFile(out, audio, error)) << error;
        return audio;
    }

    void SetUp() override
    {
        mInput = PathOf("in.wav");
        const ProgramRun run =
            RunProgram(CIRRANE_TOOL, {"signal", mInput, "--kind", "pink", "--seconds", "0.5", "--rate", "44100"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    TempFolder mFolder;
    std::string mInput;
};

// Over both ears.
double MaxDiffFrom(const AudioData& a, const AudioData& b, size_t from)
{
    return std::max(MaxAbsDiff(a.channels[0], b.channels[0], from), MaxAbsDiff(a.channels[1], b.channels[1], from));
}
}

// Calls of 1023 frames bring a block's first sample k frames into call k: a
// change in call k turns block k. Calls of 300 frames: the call at 3000
// brings block 3's, the one at 3300 none, so block 4 (in the call at 3900) is
// the first to turn. Calls of 512 divide the block: the calls at 1536 and 2560
// are a block's second, so the next block is the first to turn.
TEST_F(ShortBlockDirection, EachBlockTakesTheDirectionOfTheCallBringingItsFirstSample)
{
    const Case cases[] = {{1023, 1023, 1024}, {1023, 2046, 2048}, {1023, 4092, 4096}, {300, 3000, 3072},
                          {300, 3300, 4096},  {512, 1536, 2048},  {512, 2560, 3072}};
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.callFrames) + "-" + std::to_string(c.changeFrame);
        const AudioData shortCalls = Render(c.callFrames, c.changeFrame, name);
        const AudioData direct = Render(kBlock, c.blockFrame, name + "-direct");
        ASSERT_EQ(shortCalls.channels.size(), 2u);
        ASSERT_EQ(direct.channels.size(), 2u);
        ASSERT_EQ(shortCalls.channels[0].size(), direct.channels[0].size());
        // Float samples from two paths whose sums differ by about 1e-12.
        EXPECT_LT(MaxDiffFrom(shortCalls, direct, kComparedFrom), 1e-6) << name;
        // Each ear's pair takes a new response only every other block (here
        // at odd blocks: a warm-up block, then a crossfade), so changes at
        // blocks 2j and 2j + 1 are heard alike; the neighbour checked is the
        // one across such a boundary, which a rule one block off would give.
        const int blockIndex = c.blockFrame / kBlock;
        const int neighbour = c.blockFrame + (blockIndex % 2 == 1 ? kBlock : -kBlock);
        const AudioData offByOne = Render(kBlock, neighbour, name + "-neighbour");
        EXPECT_GT(MaxDiffFrom(shortCalls, offByOne, kComparedFrom), 1e-2) << name;
    }
}
