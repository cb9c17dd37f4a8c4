#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

// SOFA files that the reader must refuse with one line, through every command
// that takes one, within the deadline and without writing anything.
namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::vector<uint8_t> Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// MIT KEMAR's Data.Delay (1 x 2 zeros) is the file's last chunk: an 11-byte
// zlib stream at kDelayChunk whose size the B-tree key at kDelayChunkSize
// holds. Both delays become `stream`, the shuffled, deflated pair of doubles.
constexpr size_t kDelayChunk = 1173147;
constexpr size_t kDelayChunkSize = 474442;

bool WithDelays(const std::vector<uint8_t>& stream, const std::string& out)
{
    std::vector<uint8_t> bytes = Contents(kDebianSet);
    const std::vector<uint8_t> zeros = {0x78, 0x01, 0x63, 0x60, 0x40, 0x05, 0x00, 0x00, 0x10, 0x00, 0x01};
    if (bytes.size() != kDelayChunk + zeros.size() ||
        !std::equal(zeros.begin(), zeros.end(), bytes.begin() + kDelayChunk) || bytes[kDelayChunkSize] != zeros.size())
        return false;
    bytes.resize(kDelayChunk);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    bytes[kDelayChunkSize] = static_cast<uint8_t>(stream.size());
    WriteFileBytes(out, bytes);
    return true;
}

struct BadSofa
{
    const char* name;
    const char* reason;  // in the one line on stderr
    bool needsDebianSet;
    std::function<bool(const std::string& path)> make;
    // What plot and render say, which choose the file as the plug-in does,
    // when it is not the importer's reason.
    const char* chosenReason = nullptr;
};

const BadSofa kBadFiles[] = {
    // 99999 samples: 2.3 s at 44.1 kHz (a set that asked for about 1 GiB).
    {"delay-over-1s", "unsupported receiver delay 99999", true,
     [](const std::string& p) {
         return WithDelays({0x78, 0xda, 0x63, 0x60, 0x80, 0x80, 0x0f, 0x1f, 0x32, 0x33,
                            0x7f, 0xfc, 0x70, 0x70, 0x00, 0x00, 0x1a, 0x2b, 0x05, 0x23},
                           p);
     }},
    // 40000 samples, under 1 s, but 710 x 2 responses that long pass the set's size.
    {"delays-too-large-a-set", "would hold more than 33554432 samples", true,
     [](const std::string& p) {
         return WithDelays(
             {0x78, 0xda, 0x63, 0x60, 0x80, 0x81, 0x8e, 0x8e, 0xc7, 0x8f, 0x1d, 0x1c, 0x00, 0x0c, 0xdd, 0x03, 0x57}, p);
     }},
    // A reader that never gets its bytes: open blocks until a writer comes.
    // The plug-in's loader never opens anything but a regular file.
    {"never-answers", "the reader did not finish within 1 s", false,
     [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
     "never-answers.sofa: not a regular file (a FIFO, device or socket is not read)"},
    {"truncated", "not a SOFA file, or a damaged one", true,
     [](const std::string& p) {
         const std::vector<uint8_t> whole = Contents(kDebianSet);
         WriteFileBytes(p, std::vector<uint8_t>(whole.begin(), whole.begin() + 300000));
         return true;
     }},
    {"not-sofa", "not a SOFA file, or a damaged one", false,
     [](const std::string& p) {
         WriteFileBytes(p, {'n', 'o', 't', ' ', 'h', 'd', 'f', '5', '\n'});
         return true;
     }},
};
}

TEST(SofaLimits, BadFilesAreRefusedWithOneLineByEveryCommand)
{
    TempFolder root;
    const fs::path dir = root.Path();
    AudioData audio;
    audio.sampleRate = 44100;
    audio.channels.assign(1, std::vector<double>(64, 0.25));
    std::string error;
    ASSERT_TRUE(WriteAudioFile((dir / "in.wav").string(), audio, SampleFormat::kPcm16, error)) << error;
    const bool haveDebianSet = fs::exists(kDebianSet);

    for (const BadSofa& bad : kBadFiles)
    {
        if (bad.needsDebianSet && !haveDebianSet)
            continue;
        SCOPED_TRACE(bad.name);
        const std::string sofa = (dir / (std::string(bad.name) + ".sofa")).string();
        ASSERT_TRUE(bad.make(sofa)) << "the Debian set is not the one these offsets are for";
        const std::vector<std::vector<std::string>> commands = {
            {"hrtf", "import", sofa, (dir / "out").string()},
            {"hrtf", "plot", "--hrtf", sofa, (dir / "plot.png").string()},
            {"render", "--hrtf", sofa, (dir / "in.wav").string(), (dir / "out.wav").string()},
        };
        for (const auto& command : commands)
        {
            std::vector<std::string> args = {"CIRRANE_SOFA_READ_SECONDS=1", CIRRANE_TOOL};
            args.insert(args.end(), command.begin(), command.end());
            const ProgramRun run = RunProgram("/usr/bin/env", args);
            SCOPED_TRACE(command[0] + " " + command[1]);
            EXPECT_EQ(run.exitCode, 2) << run.err;
            const char* reason = command[1] != "import" && bad.chosenReason ? bad.chosenReason : bad.reason;
            EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_FALSE(fs::exists(dir / "out"));
        EXPECT_FALSE(fs::exists(dir / "plot.png"));
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}
