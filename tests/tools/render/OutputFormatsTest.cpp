// The audio files `cirrane render` and `cirrane signal` write, through the
// real program: the type follows OUT's extension and is read back with
// libsndfile; names it cannot write are refused, leaving nothing; the same
// command gives the same bytes; integer samples beyond full scale are told
// of; and the test signals leave headroom, through the plug-in too.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kRate = 48000;

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// libsndfile's format code for the file, and its length; format 0 when it does not open.
struct Found
{
    int format = 0;
    int64_t frames = 0;
    int channels = 0;
};

Found FormatOf(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    sf_close(file);
    return {info.format, info.frames, info.channels};
}

double Peak(const AudioData& audio)
{
    double peak = 0.0;
    for (const auto& c : audio.channels)
        for (const double s : c)
            peak = std::max(peak, std::fabs(s));
    return peak;
}

class OutputFormats : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    ProgramRun Run(const std::vector<std::string>& args) { return RunProgram(CIRRANE_TOOL, args); }

    ProgramRun Render(const std::string& in, const std::string& out, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"render", in, out, "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        return Run(args);
    }

    AudioData Read(const std::string& path)
    {
        AudioData audio;
        std::string error;
        EXPECT_TRUE(ReadAudioFile(path, audio, error)) << error;
        return audio;
    }

    // Half a second of stereo noise at -10 dBFS or so.
    std::string NoiseInput()
    {
        AudioData audio;
        audio.sampleRate = kRate;
        audio.channels = {WhiteNoise(kRate / 2, 3, 0.3), WhiteNoise(kRate / 2, 4, 0.3)};
        std::string error;
        EXPECT_TRUE(WriteAudioFile(PathOf("in.wav"), audio, SampleFormat::kFloat32, error)) << error;
        return PathOf("in.wav");
    }

    TempFolder mFolder;
};
}

// Each extension gives its container, and --format (or the container's
// default) the samples in it; the audio reads back as the float file's, to
// the sample format's step. A float WAV's fmt chunk carries its extension
// size (18 bytes, not 16), as readers such as sox expect.
TEST_F(OutputFormats, EachExtensionWritesItsContainerWithTheSamplesAsked)
{
    struct Case
    {
        const char* command;
        const char* name;
        std::vector<std::string> options;
        int format;
        double tolerance;  // against the f32 WAV of the same command; < 0: lossy, not compared
    };
    const double step16 = 1.0 / 32768.0, step24 = 1.0 / 8388608.0;
    const Case cases[] = {
        {"render", "o.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"render", "o.wav", {"--format", "s16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0 * step16},
        {"render", "o.wav", {"--format", "s24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, step24},
        {"render", "o.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, step24},
        {"render", "o.flac", {"--format", "s16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0 * step16},
        {"render", "o.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
        {"render", "o.aif", {"--format", "s24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, step24},
        {"render", "O.AIFF", {"--format", "s16"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2.0 * step16},
        {"render", "o.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0},
        {"signal", "s.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"signal", "s.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, step24},
        {"signal", "s.Flac", {"--format", "s16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0 * step16},
        {"signal", "s.aif", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
        {"signal", "s.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, -1.0},
    };
    const std::string in = NoiseInput();
    const std::vector<std::string> signal = {"signal", "--seconds", "0.5", "--rate", std::to_string(kRate)};
    auto write = [&](const std::string& command, const std::string& out, const std::vector<std::string>& options) {
        if (command == "render")
            return Render(in, out, options);
        std::vector<std::string> args = signal;
        args.insert(args.begin() + 1, out);
        args.insert(args.end(), options.begin(), options.end());
        return Run(args);
    };
    for (const char* command : {"render", "signal"})
        ASSERT_EQ(write(command, PathOf(std::string(command) + "-ref.wav"), {}).exitCode, 0);

    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.name + (c.options.empty() ? "" : " " + c.options[1]));
        const std::string out = PathOf(c.name);
        const ProgramRun run = write(c.command, out, c.options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Found found = FormatOf(out);
        EXPECT_EQ(found.format & SF_FORMAT_TYPEMASK, c.format & SF_FORMAT_TYPEMASK) << std::hex << found.format;
        EXPECT_EQ(found.format & SF_FORMAT_SUBMASK, c.format & SF_FORMAT_SUBMASK) << std::hex << found.format;
        EXPECT_EQ(found.channels, std::string(c.command) == "render" ? 2 : 1);
        EXPECT_EQ(found.frames, kRate / 2);
        if ((c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV)
        {
            // "RIFF" size "WAVE" "fmt " and then the fmt chunk's size.
            const std::string bytes = Slurp(out);
            const uint32_t fmtSize = static_cast<uint8_t>(bytes[16]) | static_cast<uint8_t>(bytes[17]) << 8;
            EXPECT_EQ(fmtSize, (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 18u : 16u);
        }
        if (c.tolerance >= 0.0)
        {
            const AudioData got = Read(out), expected = Read(PathOf(std::string(c.command) + "-ref.wav"));
            ASSERT_EQ(got.channels.size(), expected.channels.size());
            for (size_t ch = 0; ch < got.channels.size(); ++ch)
                EXPECT_LE(MaxAbsDiff(got.channels[ch], expected.channels[ch]), c.tolerance) << ch;
        }
        fs::remove(out);
    }
}

// One line naming the file (and, for an extension, the ones it writes), exit
// code 2, and nothing written.
TEST_F(OutputFormats, NamesAndFormatsItCannotWriteAreRefusedLeavingNothing)
{
    struct Case
    {
        const char* command;
        const char* name;
        std::vector<std::string> options;
        const char* says;
        bool namesFile = true;
    };
    const char* extensions = "does not end in a type cirrane writes: .wav, .flac, .aiff, .aif or .ogg";
    const char* flac = "is FLAC, which holds no floats: --format s16 or s24";
    const char* vorbis = "is Ogg Vorbis, encoded from floats as they are: --format does not apply";
    const Case cases[] = {
        {"render", "o.mp3", {}, extensions},
        {"render", "out", {}, extensions},
        {"render", "o.wav.part", {}, extensions},
        {"signal", "o.opus", {}, extensions},
        {"render", "o.flac", {"--format", "f32"}, flac},
        {"signal", "o.flac", {"--format", "f32"}, flac},
        {"render", "o.ogg", {"--format", "s16"}, vorbis},
        {"signal", "o.ogg", {"--format", "f32"}, vorbis},
        {"signal", "o.wav", {"--format", "u8"}, "--format u8 is not one of f32, s16, s24", false},
    };
    const std::string in = NoiseInput();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.command) + " " + c.name);
        const std::string out = PathOf(c.name);
        std::vector<std::string> args = {c.command};
        if (std::string(c.command) == "render")
            args.push_back(in);
        args.push_back(out);
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.namesFile)
        {
            EXPECT_NE(run.err.find("OUT '" + out + "'"), std::string::npos) << run.err;
        }
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(mFolder.Path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"in.wav"});
    }
}

// Renders and signals run twice, as separate processes, give the same bytes
// in every container; no float file holds a PEAK chunk (it carries the time
// of writing).
TEST_F(OutputFormats, TheSameCommandGivesTheSameBytes)
{
    struct Case
    {
        const char* ending;
        std::vector<std::string> options;
    };
    const Case cases[] = {{".wav", {}},  {".wav", {"--format", "s16"}}, {".flac", {}},
                          {".aiff", {}}, {".aif", {"--format", "s24"}}, {".ogg", {}}};
    const std::string in = NoiseInput();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.ending) + (c.options.empty() ? "" : " " + c.options[1]));
        std::vector<std::string> renderOptions = c.options;
        renderOptions.insert(renderOptions.end(), {"--azimuth", "70"});
        std::vector<std::string> files;
        for (const char* run : {"1", "2"})
        {
            const std::string render = PathOf(std::string("render-") + run + c.ending);
            ASSERT_EQ(Render(in, render, renderOptions).exitCode, 0);
            const std::string signal = PathOf(std::string("signal-") + run + c.ending);
            std::vector<std::string> args = {"signal", signal, "--seconds", "0.5"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            ASSERT_EQ(Run(args).exitCode, 0);
            files.push_back(render);
            files.push_back(signal);
        }
        for (const std::string& file : files)
            EXPECT_EQ(Slurp(file).find("PEAK"), std::string::npos) << file;
        EXPECT_TRUE(Slurp(files[0]) == Slurp(files[2])) << "render";
        EXPECT_TRUE(Slurp(files[1]) == Slurp(files[3])) << "signal";
        for (const std::string& file : files)
            fs::remove(file);
    }
}

// Bypassed, the output is the input: samples of +-1.5 clip in an integer
// format (two in each ear), and 1.5 is 3.52 dB above full scale. A float
// file keeps them and says nothing.
TEST_F(OutputFormats, ClippedIntegerSamplesAreCountedOnOneLine)
{
    AudioData audio;
    audio.sampleRate = kRate;
    audio.channels = {std::vector<double>(4000, 0.0)};
    audio.channels[0][1000] = 1.5;
    audio.channels[0][2000] = -1.5;
    audio.channels[0][3000] = 0.9;
    std::string error;
    ASSERT_TRUE(WriteAudioFile(PathOf("loud.wav"), audio, SampleFormat::kFloat32, error)) << error;

    struct Case
    {
        const char* name;
        std::vector<std::string> options;
        const char* says;  // all of stderr
        double peak;       // of the file read back: -1.5 is clamped to -1
    };
    const char* clipped = "cirrane render: clipped 4 samples; lower --gain by 3.6 dB\n";
    const Case cases[] = {
        {"o.wav", {"--format", "s16"}, clipped, 1.0},
        {"o.wav", {"--format", "s24"}, clipped, 1.0},
        {"o.flac", {}, clipped, 1.0},
        {"o.aiff", {"--format", "s16"}, clipped, 1.0},
        {"o.wav", {}, "", 1.5},
        {"o.aiff", {"--format", "f32"}, "", 1.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.options.empty() ? "" : " " + c.options[1]));
        std::vector<std::string> options = c.options;
        options.push_back("--bypass");
        const ProgramRun run = Render(PathOf("loud.wav"), PathOf(c.name), options);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(Peak(Read(PathOf(c.name))), c.peak);
    }
    const ProgramRun vorbis = Render(PathOf("loud.wav"), PathOf("o.ogg"), {"--bypass"});
    EXPECT_EQ(vorbis.exitCode, 0);
    EXPECT_EQ(vorbis.err, "") << "Ogg Vorbis is encoded from the floats as they are";
}

// Every kind of test signal peaks at -1 dBFS or below, in 16-bit samples too.
TEST_F(OutputFormats, TestSignalsPeakAtMinusOneDecibelOrBelow)
{
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    for (const char* kind : {"pink", "clicks", "demo"})
    {
        SCOPED_TRACE(kind);
        for (const char* format : {"f32", "s16"})
        {
            const std::string out = PathOf(std::string(kind) + "-" + format + ".wav");
            const ProgramRun run = Run({"signal", out, "--kind", kind, "--format", format});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const double peak = Peak(Read(out));
            EXPECT_LE(peak, ceiling) << 20.0 * std::log10(peak) << " dBFS";
            EXPECT_GT(peak, 0.25) << "still a useful level";
        }
    }
}

// The demo signal, rendered at every azimuth in 15-degree steps (elevation 0,
// the defaults otherwise), stays below full scale: its loudest directions,
// 105 to 150 degrees either side, peak about 4 dB below.
TEST_F(OutputFormats, DemoSignalRenderedAtEveryAzimuthDoesNotClip)
{
    const std::string demo = PathOf("demo.wav");
    ASSERT_EQ(Run({"signal", demo, "--seconds", "2"}).exitCode, 0);
    double loudest = 0.0;
    for (int azimuth = 0; azimuth < 360; azimuth += 15)
    {
        const int signedAzimuth = azimuth > 180 ? azimuth - 360 : azimuth;
        SCOPED_TRACE(signedAzimuth);
        const std::string out = PathOf("rendered.wav");
        const ProgramRun run = Render(demo, out, {"--azimuth", std::to_string(signedAzimuth), "--force"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const double peak = Peak(Read(out));
        EXPECT_LT(peak, 1.0) << 20.0 * std::log10(peak) << " dBFS";
        loudest = std::max(loudest, peak);
    }
    EXPECT_GT(loudest, 0.25) << "the demo is still loud enough to hear";
}
