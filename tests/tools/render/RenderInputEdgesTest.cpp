// `cirrane render` at the edges of what a user hands it: inputs whose header
// gives no length, an automation file saved with a byte order mark, file
// names that start with a dash, names holding terminal control bytes, and a
// run out of memory.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define CIRRANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CIRRANE_UNDER_ASAN 1
#endif
#endif

namespace
{
constexpr int kRate = 44100;

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Mono noise encoded by libsndfile in one of its formats.
bool WriteNoise(const std::string& path, int format, int frames)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const std::vector<double> noise = WhiteNoise(frames, 41, 0.4);
    const bool ok = sf_writef_double(file, noise.data(), frames) == frames;
    sf_close(file);
    return ok;
}

// A FLAC stream whose STREAMINFO gives 0 as the sample count, which FLAC
// reads as "not known" (what an encoder writing to a pipe leaves there);
// without frames when framesToo is false, as `sox -n z.flac trim 0 0` makes it.
bool WriteFlacWithoutLength(const std::string& path, int frames, bool framesToo)
{
    if (!WriteNoise(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, frames))
        return false;
    std::vector<char> bytes = ReadBytes(path);
    if (bytes.size() < 42 || std::string(bytes.data(), 4) != "fLaC")
        return false;
    // The sample count: the low 4 bits of byte 13 of STREAMINFO and the 4 bytes after.
    const size_t count = 8 + 13;
    bytes[count] = static_cast<char>(bytes[count] & 0xF0);
    std::fill_n(bytes.begin() + count + 1, 4, '\0');
    if (!framesToo)
    {
        // Each metadata block: a last-block flag, 7 bits of type, 24 bits of length.
        size_t at = 4;
        for (bool last = false; !last && at + 4 <= bytes.size();)
        {
            const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
            last = (byte(0) & 0x80) != 0;
            at += 4 + ((size_t{byte(1)} << 16) | (size_t{byte(2)} << 8) | byte(3));
        }
        bytes.resize(std::min(at, bytes.size()));
    }
    WriteBytes(path, bytes);
    return true;
}

// Ogg Vorbis cut off halfway, as an interrupted download leaves it.
bool WriteCutOgg(const std::string& path, int frames)
{
    if (!WriteNoise(path, SF_FORMAT_OGG | SF_FORMAT_VORBIS, frames))
        return false;
    std::vector<char> bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    WriteBytes(path, bytes);
    return true;
}

// The control bytes a terminal acts on: all below 0x20 but the line end, and DEL.
bool HasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n') || byte == 0x7f;
    });
}

class RenderInputEdges : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(mFolder.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string ShortWav(const std::string& name)
    {
        AudioData audio;
        audio.sampleRate = kRate;
        audio.channels.push_back(WhiteNoise(3000, 5, 0.3));
        std::string error;
        EXPECT_TRUE(WriteAudioFile(PathOf(name), audio, SampleFormat::kFloat32, error)) << error;
        return PathOf(name);
    }

    TempFolder mFolder;
};
}

// A header without a length leaves the progress without a total; the render
// still ends where the input ends, with as many frames out as came in (none
// for an input without frames: a valid empty stereo WAV), and the sanitizer
// build finds nothing to report.
TEST_F(RenderInputEdges, InputsWithoutALengthRenderEveryFrameTheyHold)
{
    struct Case
    {
        const char* name;
        std::function<bool(const std::string&)> make;
    };
    const Case cases[] = {
        {"empty.flac", [](const std::string& p) { return WriteFlacWithoutLength(p, 3000, false); }},
        {"nocount.flac", [](const std::string& p) { return WriteFlacWithoutLength(p, 30000, true); }},
        {"cut.ogg", [](const std::string& p) { return WriteCutOgg(p, 2 * kRate); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string in = (fs::path(folder.Path()) / c.name).string();
        const std::string out = (fs::path(folder.Path()) / "out.wav").string();
        ASSERT_TRUE(c.make(in));
        std::string error;
        AudioFileReader claim;
        ASSERT_TRUE(claim.Open(in, error)) << error;
        ASSERT_EQ(claim.Frames(), std::numeric_limits<int64_t>::max()) << "libsndfile knows no length";
        AudioData decoded;
        ASSERT_TRUE(ReadAudioFile(in, decoded, error)) << error;

        const ProgramRun run = RunProgram(CIRRANE_TOOL, {"render", in, out, "--quiet"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        AudioFileReader rendered;
        ASSERT_TRUE(rendered.Open(out, error)) << error;
        EXPECT_EQ(rendered.Channels(), 2);
        EXPECT_EQ(rendered.Frames(), decoded.Frames());
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{c.name, "out.wav"})) << "no temporary file is left";
    }
}

TEST_F(RenderInputEdges, AnAutomationFileWithAByteOrderMarkRendersAsWithout)
{
    const std::string in = ShortWav("in.wav");
    const std::string csv = "frame,parameter,value\n0,gain,-6\n1000,azimuth,45\n";
    std::ofstream(PathOf("plain.csv")) << csv;
    std::ofstream(PathOf("marked.csv")) << "\xEF\xBB\xBF" << csv;
    for (const char* name : {"plain", "marked"})
    {
        const ProgramRun run = RunProgram(CIRRANE_TOOL, {"render", in, PathOf(std::string(name) + ".wav"), "--quiet",
                                                         "--automation", PathOf(std::string(name) + ".csv")});
        ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    }
    // The samples: a float WAV's header holds the time it was written.
    AudioData marked, plain;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(PathOf("marked.wav"), marked, error)) << error;
    ASSERT_TRUE(ReadAudioFile(PathOf("plain.wav"), plain, error)) << error;
    EXPECT_EQ(marked.channels, plain.channels);

    // Only at the very start: a mark further on is text like any other.
    std::ofstream(PathOf("late.csv")) << "frame,parameter,value\n\xEF\xBB\xBF"
                                         "0,gain,-6\n";
    const ProgramRun late =
        RunProgram(CIRRANE_TOOL, {"render", in, PathOf("late.wav"), "--quiet", "--automation", PathOf("late.csv")});
    EXPECT_EQ(late.exitCode, 2);
    EXPECT_NE(late.err.find("automation line 2"), std::string::npos) << late.err;
}

// After "--" every word is a file name, whatever it starts with.
TEST_F(RenderInputEdges, FileNamesStartingWithADashFollowADoubleDash)
{
    fs::copy_file(ShortWav("in.wav"), PathOf("-in.wav"));
    const std::vector<std::vector<std::string>> cases = {
        {"render", "--", "-in.wav", "-out.wav"},
        {"render", "--quiet", "--gain", "-3", "--", "-in.wav", "--out.wav"},
    };
    for (const auto& args : cases)
    {
        const std::string out = PathOf(args.back());
        std::vector<std::string> command = {"-C", mFolder.Path(), CIRRANE_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        const ProgramRun run = RunProgram("/usr/bin/env", command);
        EXPECT_EQ(run.exitCode, 0) << args.back() << ": " << run.err;
        AudioFileReader rendered;
        std::string error;
        ASSERT_TRUE(rendered.Open(out, error)) << error;
        EXPECT_EQ(rendered.Frames(), 3000);
    }
}

// A name that would clear the screen or retitle the window is shown with its
// control bytes spelled out, wherever the message comes from.
TEST_F(RenderInputEdges, ControlBytesInNamesAreShownEscaped)
{
    const std::string in = ShortWav("in.wav");
    struct Case
    {
        std::vector<std::string> args;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"\x1b[2Jrender\x01"}, "'\\x1b[2Jrender\\x01'"},
        {{"render", in, PathOf("out.wav"), "--quiet", "more\x1b]0;title\x07"}, "more\\x1b]0;title\\x07"},
        {{"render", PathOf("no\x1b[31m\x02.wav"), PathOf("out.wav"), "--quiet"}, "no\\x1b[31m\\x02.wav"},
    };
    for (const Case& c : cases)
    {
        const ProgramRun run = RunProgram(CIRRANE_TOOL, c.args);
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
        EXPECT_FALSE(HasControlBytes(run.err)) << run.err;
    }
    EXPECT_EQ(Names(), std::set<std::string>{"in.wav"});
}

// An automation file too large for the memory the process may have: the
// one-line message, exit code 1, and nothing written. The data limit comes
// from prlimit; under AddressSanitizer, whose shadow memory no such limit
// leaves room for, the test cannot run.
TEST_F(RenderInputEdges, RunningOutOfMemoryEndsInOneLine)
{
#if defined(CIRRANE_UNDER_ASAN)
    GTEST_SKIP() << "a data limit leaves AddressSanitizer no room to start";
#else
    if (!fs::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "needs prlimit (util-linux)";
    const std::string in = ShortWav("in.wav");
    // 1.5 million events take 48 MB, and growing their list to that needs
    // more than the 64 MB of data allowed; the program itself needs far less
    // until it reads them.
    {
        std::ofstream csv(PathOf("huge.csv"));
        csv << "frame,parameter,value\n";
        for (int i = 0; i < 1500000; ++i)
            csv << "0,gain,0\n";
    }
    const ProgramRun run =
        RunProgram("/usr/bin/prlimit", {"--data=67108864", "--", CIRRANE_TOOL, "render", in, PathOf("out.wav"),
                                        "--quiet", "--automation", PathOf("huge.csv")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "cirrane: out of memory\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"in.wav", "huge.csv"}));
#endif
}
