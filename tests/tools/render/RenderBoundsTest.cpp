// `cirrane render` on inputs that claim more than they hold, on hostile
// option files, and stopped by a signal (as `cirrane hrtf import` is too): it
// ends where the input ends, refuses with one short line, and leaves nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

namespace
{
constexpr int kRate = 44100;

// A mono 16-bit WAV whose RIFF and data sizes say 0xFFFFFFFF, as a program
// streaming into a pipe writes it; `frames` frames of noise follow.
std::vector<uint8_t> StreamedWav(int frames, std::vector<int16_t>& samples)
{
    const std::vector<double> noise = WhiteNoise(frames, 17, 0.5);
    samples.clear();
    for (double x : noise)
        samples.push_back(static_cast<int16_t>(std::lround(x * 32767.0)));
    auto u32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto u16 = [](std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
    u32(b, 0xFFFFFFFFu);
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<uint8_t>(c));
    u32(b, 16);
    u16(b, 1);
    u16(b, 1);
    u32(b, kRate);
    u32(b, kRate * 2);
    u16(b, 2);
    u16(b, 16);
    for (char c : std::string("data"))
        b.push_back(static_cast<uint8_t>(c));
    u32(b, 0xFFFFFFFFu);
    for (int16_t s : samples)
        u16(b, static_cast<uint16_t>(s));
    return b;
}

// Writes bytes into a FIFO from a thread of its own; open blocks until the
// reader opens its end. keepOpen: the end is closed only by Close.
class FifoWriter
{
public:
    FifoWriter(const std::string& path, std::vector<uint8_t> bytes, bool keepOpen = false)
        : mPath(path), mBytes(std::move(bytes)), mKeepOpen(keepOpen)
    {
        // A reader that is stopped must fail the writes, not end the test.
        signal(SIGPIPE, SIG_IGN);
        if (mkfifo(path.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo " << path;
        mThread = std::thread([this] {
            mFd = open(mPath.c_str(), O_WRONLY | O_CLOEXEC);
            size_t done = 0;
            while (mFd >= 0 && done < mBytes.size())
            {
                const ssize_t n = write(mFd, mBytes.data() + done, mBytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            if (!mKeepOpen)
                Close();
        });
    }
    ~FifoWriter()
    {
        mThread.join();
        Close();
    }
    void Close()
    {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }

private:
    std::string mPath;
    std::vector<uint8_t> mBytes;
    bool mKeepOpen;
    int mFd = -1;
    std::thread mThread;
};

class RenderBounds : public ::testing::Test
{
protected:
    std::string PathOf(const std::string& name) const { return (fs::path(mFolder.Path()) / name).string(); }

    ProgramRun Render(const std::string& in, const std::string& out, std::vector<std::string> options = {})
    {
        std::vector<std::string> args = {"render", in, out, "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        return RunProgram(CIRRANE_TOOL, args);
    }

    // Starts the tool, sends it signal once ready() holds (the command is
    // waiting for input that never comes) and returns its exit status, or -1
    // when it was not a normal exit.
    static int InterruptOnce(std::vector<std::string> args, int signal, const std::function<bool(pid_t)>& ready)
    {
        args.insert(args.begin(), CIRRANE_TOOL);
        const pid_t pid = StartChild(args);
        if (pid < 0)
            return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        ChildExit end;
        while (!ready(pid) && std::chrono::steady_clock::now() < deadline)
        {
            if ((end = WaitChild(pid, 0.0)).ended)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(end.ended) << "the command ended before it was signalled";
        if (!end.ended)
        {
            EXPECT_TRUE(ready(pid));
            end = StopChild(pid, signal);
        }
        return end.exitCode;
    }

    // Whether the process has a regular file in folder open (an unnamed one included).
    static bool HoldsRegularFileIn(pid_t pid, const std::string& folder)
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        {
            struct stat st = {};
            const std::string target = fs::read_symlink(entry.path(), ec).string();
            if (!ec && target.rfind(folder + "/", 0) == 0 && stat(entry.path().c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                return true;
        }
        return false;
    }

    bool NothingLeft(const std::string& name) const
    {
        for (const auto& entry : fs::directory_iterator(mFolder.Path()))
            if (entry.path().filename().string().rfind(name, 0) == 0)
                return false;
        return true;
    }

    TempFolder mFolder;
};
}

TEST_F(RenderBounds, WavThroughAPipeClaimingFourGigabytesEndsWhereItsFramesEnd)
{
    constexpr int kFrames = 30000;
    std::vector<int16_t> samples;
    FifoWriter writer(PathOf("in.fifo"), StreamedWav(kFrames, samples));
    const ProgramRun run = Render(PathOf("in.fifo"), PathOf("out.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The same frames from a regular file render the same, frame for frame.
    AudioData plain;
    plain.sampleRate = kRate;
    plain.channels.emplace_back();
    for (int16_t s : samples)
        plain.channels[0].push_back(s / 32768.0);
    std::string error;
    ASSERT_TRUE(WriteAudioFile(PathOf("plain.wav"), plain, SampleFormat::kFloat32, error)) << error;
    ASSERT_EQ(Render(PathOf("plain.wav"), PathOf("expected.wav")).exitCode, 0);

    AudioData out, expected;
    ASSERT_TRUE(ReadAudioFile(PathOf("out.wav"), out, error)) << error;
    ASSERT_TRUE(ReadAudioFile(PathOf("expected.wav"), expected, error)) << error;
    EXPECT_EQ(out.Frames(), kFrames);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(MaxAbsDiff(out.channels[static_cast<size_t>(c)], expected.channels[static_cast<size_t>(c)]), 0.0);
}

TEST_F(RenderBounds, FlacClaimingTwoToThe36FramesEndsWhereItsFramesEnd)
{
    constexpr int kFrames = 20000;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    const std::string flac = PathOf("in.flac");
    SNDFILE* file = sf_open(flac.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<double> noise = WhiteNoise(kFrames, 23, 0.5);
    ASSERT_EQ(sf_writef_double(file, noise.data(), kFrames), kFrames);
    sf_close(file);

    // STREAMINFO, the first metadata block: its total-samples field (the low
    // 36 bits of bytes 13 to 17 of the block) set to all ones, about 2^36.
    std::vector<char> bytes((std::istreambuf_iterator<char>(std::ifstream(flac, std::ios::binary).rdbuf())),
                            std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 42u);
    ASSERT_EQ(std::string(bytes.data(), 4), "fLaC");
    const size_t at = 8 + 13;
    bytes[at] = static_cast<char>((bytes[at] & 0xF0) | 0x0F);
    for (size_t k = 1; k <= 4; ++k)
        bytes[at + k] = static_cast<char>(0xFF);
    std::ofstream(flac, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    AudioFileReader claim;
    std::string error;
    ASSERT_TRUE(claim.Open(flac, error)) << error;
    ASSERT_GE(claim.Frames(), (int64_t{1} << 36) - 1) << "the header claims 2^36 frames";

    const ProgramRun run = Render(flac, PathOf("out.wav"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    AudioData out;
    ASSERT_TRUE(ReadAudioFile(PathOf("out.wav"), out, error)) << error;
    EXPECT_EQ(out.Frames(), kFrames);
}

TEST_F(RenderBounds, HostileStateAndAutomationFilesAreRefusedInOneShortLine)
{
    AudioData audio;
    audio.sampleRate = kRate;
    audio.channels.push_back(WhiteNoise(2000, 3, 0.3));
    std::string error;
    ASSERT_TRUE(WriteAudioFile(PathOf("in.wav"), audio, SampleFormat::kFloat32, error)) << error;
    auto bytes = [this](const std::string& name, size_t n) {
        std::ofstream(PathOf(name), std::ios::binary) << std::string(n, '\1');
        return PathOf(name);
    };
    // Doubles in the machine's order, as the plug-in saves them.
    auto values = [this](const std::string& name, std::vector<double> v) {
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(double)));
        return PathOf(name);
    };
    fs::create_directory(PathOf("dir"));
    {
        std::ofstream csv(PathOf("long.csv"));
        csv << "frame,parameter,value\n0,azimuth," << std::string(10 * 1024 * 1024, '1') << "\n";
    }
    struct Case
    {
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {{"--state", "/dev/zero"}, "not a regular file"},
        {{"--state", PathOf("dir")}, "not a regular file"},
        {{"--state", bytes("s41", 41)}, "41 bytes, not a whole number"},
        {{"--state", bytes("s7", 7)}, "7 bytes, not a whole number"},
        {{"--state", bytes("s0", 0)}, "is empty"},
        {{"--state", bytes("s4104", 4104)}, "larger than 4096 bytes"},
        {{"--state", values("azimuth500", {500.0, 0.0, 1.0, 0.0, 0.0})}, "holds 500 as value 1, outside -180 to 180"},
        {{"--state", values("nan", {0.0, std::nan(""), 1.0, 0.0, 0.0})}, "as value 2, not a finite number"},
        {{"--automation", "/dev/zero"}, "not a regular file"},
        {{"--automation", PathOf("dir")}, "not a regular file"},
        {{"--automation", PathOf("long.csv")}, "line 2: longer than 256 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        const ProgramRun run = Render(PathOf("in.wav"), PathOf("out.wav"), c.options);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err.substr(0, 300);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        EXPECT_LT(run.err.size(), 300u);
        EXPECT_TRUE(NothingLeft("out.wav"));
    }
    // Within the bounds, the plug-in's own loading rules hold: two values set two parameters.
    EXPECT_EQ(Render(PathOf("in.wav"), PathOf("out.wav"), {"--state", bytes("s16", 16)}).exitCode, 0);
}

// Stopped while it waits for more input, which never comes: the partial output
// is removed and the exit status is the shell's for the signal.
TEST_F(RenderBounds, InterruptedRenderLeavesNothingAndExitsWith128PlusTheSignal)
{
    struct Case
    {
        int signal;
        int status;
    };
    for (const Case c : {Case{SIGTERM, 143}, Case{SIGINT, 130}})
    {
        SCOPED_TRACE(c.signal);
        const std::string fifo = PathOf("in-" + std::to_string(c.signal) + ".fifo");
        std::vector<int16_t> samples;
        FifoWriter writer(fifo, StreamedWav(100000, samples), true);

        const std::string out = PathOf("out.wav");
        // The render is under way once it holds its temporary output open.
        const int status = InterruptOnce({"render", fifo, out, "--quiet"}, c.signal,
                                         [&](pid_t pid) { return HoldsRegularFileIn(pid, mFolder.Path()); });
        writer.Close();
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(NothingLeft("out.wav"));
    }
}

// `cirrane hrtf import` stopped while it waits for its SOFA file (a FIFO no
// one writes to): the temporary folder beside OUTDIR is removed, OUTDIR is
// not created, and the exit status is the shell's for the signal.
TEST_F(RenderBounds, InterruptedHrtfImportLeavesNoTemporaryFolderAndExitsWith128PlusTheSignal)
{
    const std::string fifo = PathOf("in.sofa");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        const int status = InterruptOnce({"hrtf", "import", fifo, PathOf("set")}, signal,
                                         [&](pid_t) { return !NothingLeft(".set.import-"); });
        EXPECT_EQ(status, 128 + signal);
        EXPECT_TRUE(NothingLeft(".set.import-"));
        EXPECT_FALSE(fs::exists(PathOf("set")));
    }
}
