// Every file `cirrane` writes, through the real program: an output that is one
// of the command's other files, or that may not be replaced, is refused before
// anything is written; a replaced file keeps its mode; and no temporary file
// is left behind, not even by a render killed with SIGKILL.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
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

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a folder entry is, found without opening anything but a regular file
// (a FIFO would block).
struct Seen
{
    mode_t type = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    std::string content;

    bool operator==(const Seen& o) const
    {
        return type == o.type && mode == o.mode && inode == o.inode && content == o.content;
    }
};

Seen Look(const std::string& path)
{
    struct stat st = {};
    Seen seen;
    if (lstat(path.c_str(), &st) != 0)
        return seen;
    seen.type = st.st_mode & S_IFMT;
    seen.mode = st.st_mode & 07777;
    seen.inode = st.st_ino;
    if (S_ISREG(st.st_mode))
        seen.content = Slurp(path);
    return seen;
}

// Every entry, hidden ones included.
std::map<std::string, Seen> LookAtFolder(const std::string& folder)
{
    std::map<std::string, Seen> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = Look(entry.path().string());
    return entries;
}

std::string Names(const std::map<std::string, Seen>& entries)
{
    std::string names;
    for (const auto& [name, seen] : entries)
        names += name + " ";
    return names;
}

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

void WriteMonoWav(const std::string& path, int frames)
{
    AudioData audio;
    audio.sampleRate = kRate;
    audio.channels.push_back(WhiteNoise(frames, 5, 0.3));
    std::string error;
    ASSERT_TRUE(WriteAudioFile(path, audio, SampleFormat::kFloat32, error)) << error;
}

// "@" at the start of an argument stands for the case's folder.
std::vector<std::string> InFolder(const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<std::string> out;
    out.reserve(args.size());
    for (const std::string& a : args)
        out.push_back(!a.empty() && a[0] == '@' ? folder + a.substr(1) : a);
    return out;
}

// Starts the tool with extra NAME=VALUE environment entries; the child's pid, or -1.
pid_t Start(std::vector<std::string> args, const std::vector<std::string>& environment)
{
    args.insert(args.begin(), CIRRANE_TOOL);
    ChildSetup setup;
    setup.env = environment;
    return StartChild(args, setup);
}

// The size of the largest regular file that process has open inside folder; -1 for none.
long long LargestOpenFileIn(pid_t pid, const std::string& folder)
{
    long long largest = -1;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec))
    {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        struct stat st = {};
        if (ec || target.string().rfind(folder + "/", 0) != 0 || stat(entry.path().c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        largest = std::max<long long>(largest, st.st_size);
    }
    return largest;
}

// A mono 16-bit WAV as a program streaming into a pipe writes it (sizes of
// 0xFFFFFFFF), then `frames` frames of noise.
std::vector<uint8_t> StreamedWav(int frames)
{
    std::vector<uint8_t> b;
    auto put = [&b](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    auto text = [&b](const char* s) {
        for (; *s; ++s)
            b.push_back(static_cast<uint8_t>(*s));
    };
    text("RIFF");
    put(0xFFFFFFFFu, 4);
    text("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    text("data");
    put(0xFFFFFFFFu, 4);
    for (double x : WhiteNoise(frames, 17, 0.5))
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(x * 32767.0))), 2);
    return b;
}

// Writes the bytes into a FIFO from a thread of its own and keeps its end
// open until Close, so the reader waits for more. Close never waits for a
// reader that did not come.
class HeldFifo
{
public:
    HeldFifo(const std::string& path, std::vector<uint8_t> bytes) : mBytes(std::move(bytes))
    {
        signal(SIGPIPE, SIG_IGN);  // a killed reader fails the writes, not the test
        if (mkfifo(path.c_str(), 0600) != 0)
            ADD_FAILURE() << "mkfifo " << path;
        mThread = std::thread([this, path] {
            // Non-blocking open fails (ENXIO) until a reader has its end open.
            while (!mStop && (mFd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (mFd >= 0)
                fcntl(mFd, F_SETFL, 0);
            for (size_t done = 0; mFd >= 0 && done < mBytes.size();)
            {
                const ssize_t n = write(mFd, mBytes.data() + done, mBytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
        });
    }
    ~HeldFifo() { Close(); }
    void Close()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }

private:
    std::vector<uint8_t> mBytes;
    std::atomic<bool> mStop{false};
    int mFd = -1;
    std::thread mThread;
};

struct Case
{
    const char* what;
    std::function<void(const std::string& folder)> setUp;  // beside in.wav, which every case has
    std::vector<std::string> args;
    int exitCode;
    const char* says;                  // in the one line on stderr; nullptr when it succeeds
    std::vector<std::string> written;  // entries that may be new or replaced; all others stay as they were
    std::function<void(const std::string& folder)> check = {};
    mode_t umask = 022;
};

// A saved state as the plug-in writes it: Azimuth, Elevation, SourceWidth, Gain, Quality, Diffuse EQ.
std::string DefaultState()
{
    const double values[] = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0};
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

std::string LongName()
{
    return std::string(246, 'n') + ".wav";
}

void IsWav(const std::string& path)
{
    EXPECT_EQ(Slurp(path).substr(0, 4), "RIFF") << path;
}

void HasMode(const std::string& path, mode_t mode)
{
    EXPECT_EQ(Look(path).mode, mode) << path;
    IsWav(path);
}
}

TEST(OutputFiles, RefusedBeforeWritingOrReplacedKeepingModesAndLeavingNoTemporaries)
{
    const std::vector<std::string> render = {"render", "@/in.wav", "@/out.wav", "--quiet"};
    auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto old = [](const std::string& name, mode_t mode = 0644) {
        return [name, mode](const std::string& folder) { WriteText(folder + "/" + name, "old contents", mode); };
    };
    const Case cases[] = {
        {"--save-state is IN", {}, with(render, {"--save-state", "@/in.wav"}), 2, "is the same file as IN", {}},
        {"--save-state is an existing OUT",
         old("out.wav"),
         with(render, {"--save-state", "@/out.wav"}),
         2,
         "is the same file as OUT",
         {}},
        {"--save-state is a new OUT, spelt another way",
         {},
         with(render, {"--save-state", "@/./out.wav"}),
         2,
         "is the same file as OUT",
         {}},
        {"--save-state is a hard link of IN",
         [](const std::string& f) { link((f + "/in.wav").c_str(), (f + "/state.bin").c_str()); },
         with(render, {"--save-state", "@/state.bin"}),
         2,
         "is the same file as IN",
         {}},
        {"--save-state is the --state it was loaded from: the preset is updated",
         [](const std::string& f) { WriteText(f + "/preset.bin", DefaultState()); },
         with(render, {"--state", "@/preset.bin", "--save-state", "@/preset.bin", "--azimuth", "90"}),
         0,
         nullptr,
         {"out.wav", "preset.bin"},
         [](const std::string& f) {
             const std::string saved = Slurp(f + "/preset.bin");
             ASSERT_EQ(saved.size(), 48u);
             double azimuth = 0.0;
             std::memcpy(&azimuth, saved.data(), sizeof azimuth);
             EXPECT_EQ(azimuth, 90.0);
         }},
        {"--save-state is a hard link of --state",
         [](const std::string& f) {
             WriteText(f + "/preset.bin", DefaultState());
             link((f + "/preset.bin").c_str(), (f + "/copy.bin").c_str());
         },
         with(render, {"--state", "@/preset.bin", "--save-state", "@/copy.bin"}),
         2,
         "has 2 hard links",
         {}},
        {"OUT is a symbolic link to IN",
         [](const std::string& f) { symlink("in.wav", (f + "/out.wav").c_str()); },
         render,
         2,
         "is the same file as IN",
         {}},
        {"OUT is /dev/null",
         {},
         {"render", "@/in.wav", "/dev/null", "--quiet"},
         2,
         "is a character device",
         {},
         [](const std::string&) {
             struct stat st = {};
             ASSERT_EQ(stat("/dev/null", &st), 0);
             EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null is still the device";
         }},
        {"OUT is a FIFO",
         [](const std::string& f) { mkfifo((f + "/out.wav").c_str(), 0644); },
         render,
         2,
         "is a FIFO",
         {}},
        {"OUT is a folder",
         [](const std::string& f) { fs::create_directory(f + "/out.wav"); },
         render,
         2,
         "is a folder",
         {}},
        {"OUT is read-only", old("out.wav", 0444), render, 2, "is read-only (--force replaces it)", {}},
        {"OUT is read-only, with --force",
         old("out.wav", 0444),
         with(render, {"--force"}),
         0,
         nullptr,
         {"out.wav"},
         [](const std::string& f) { HasMode(f + "/out.wav", 0444); }},
        {"OUT is private",
         old("out.wav", 0600),
         render,
         0,
         nullptr,
         {"out.wav"},
         [](const std::string& f) { HasMode(f + "/out.wav", 0600); }},
        {"a new OUT takes 0666 less the umask",
         {},
         render,
         0,
         nullptr,
         {"out.wav"},
         [](const std::string& f) { HasMode(f + "/out.wav", 0640); },
         027},
        {"OUT has a second hard link",
         [](const std::string& f) {
             WriteText(f + "/out.wav", "old contents");
             link((f + "/out.wav").c_str(), (f + "/other.wav").c_str());
         },
         render,
         2,
         "has 2 hard links",
         {}},
        {"OUT has a second hard link, with --force: the other name keeps the old contents",
         [](const std::string& f) {
             WriteText(f + "/out.wav", "old contents");
             link((f + "/out.wav").c_str(), (f + "/other.wav").c_str());
         },
         with(render, {"--force"}),
         0,
         nullptr,
         {"out.wav"},
         [](const std::string& f) { IsWav(f + "/out.wav"); }},
        {"OUT is a symbolic link: its target is replaced, the link kept",
         [](const std::string& f) {
             WriteText(f + "/target.wav", "old contents", 0640);
             symlink("target.wav", (f + "/out.wav").c_str());
         },
         render,
         0,
         nullptr,
         {"target.wav"},
         [](const std::string& f) { HasMode(f + "/target.wav", 0640); }},
        {"OUT has a 250-character name",
         {},
         {"render", "@/in.wav", "@/" + LongName(), "--quiet"},
         0,
         nullptr,
         {LongName()},
         [](const std::string& f) { IsWav(f + "/" + LongName()); }},
        {"--save-state in a missing folder",
         {},
         with(render, {"--save-state", "@/missing/state.bin"}),
         2,
         "is in a folder that does not exist",
         {}},
        {"OUT is a FIFO, for signal",
         [](const std::string& f) { mkfifo((f + "/out.wav").c_str(), 0644); },
         {"signal", "@/out.wav", "--seconds", "0.1"},
         2,
         "is a FIFO",
         {}},
        {"snapshot to a name that is not .png",
         old("out.wav"),
         {"snapshot", "@/out.wav"},
         2,
         "does not end in .png",
         {}},
        {"snapshot beside a file named as its old temporary file",
         [](const std::string& f) {
             WriteText(f + "/editor.PNG", "old contents", 0600);
             WriteText(f + "/editor.PNG.tmp", "someone's file");
         },
         {"snapshot", "@/editor.PNG"},
         0,
         nullptr,
         {"editor.PNG"},
         [](const std::string& f) {
             EXPECT_EQ(Slurp(f + "/editor.PNG").substr(1, 3), "PNG");
             EXPECT_EQ(Look(f + "/editor.PNG").mode, 0600u);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder scratch;
        const std::string& folder = scratch.Path();
        WriteMonoWav(folder + "/in.wav", 2000);
        if (c.setUp)
            c.setUp(folder);
        const std::map<std::string, Seen> before = LookAtFolder(folder);

        // A reader on every FIFO: a command that wrongly opened one for writing would not block.
        std::vector<int> readers;
        for (const auto& [name, seen] : before)
            if (seen.type == S_IFIFO)
                readers.push_back(open((folder + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        const mode_t oldMask = umask(c.umask);
        const ProgramRun run = RunProgram(CIRRANE_TOOL, InFolder(c.args, folder));
        umask(oldMask);
        for (const int fd : readers)
        {
            char byte;
            EXPECT_LE(read(fd, &byte, 1), 0) << "nothing was written into the FIFO";
            close(fd);
        }

        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.says)
        {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        const std::map<std::string, Seen> after = LookAtFolder(folder);
        for (const auto& [name, seen] : after)
        {
            const bool mayChange = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
            if (mayChange)
                continue;
            ASSERT_TRUE(before.count(name)) << "new entry " << name << "; folder: " << Names(after);
            EXPECT_TRUE(seen == before.at(name)) << name << " was changed";
        }
        for (const auto& [name, seen] : before)
            EXPECT_TRUE(after.count(name)) << name << " was removed";
        for (const std::string& name : c.written)
            EXPECT_TRUE(after.count(name)) << name << " was not written";
        if (c.check)
            c.check(folder);
    }
}

// A render killed while it waits for more input (kill -9: nothing can clean
// up) leaves nothing behind. Where the file system has no unnamed files
// (forced here through CIRRANE_TEST_NAMED_TEMPORARY), it leaves its named
// temporary file, and the next command writing to that folder removes it;
// a temporary file of a process that still runs is kept.
TEST(OutputFiles, KilledRenderLeavesNothingOrATemporaryFileTheNextCommandRemoves)
{
    struct Killed
    {
        const char* what;
        std::vector<std::string> environment;
        bool leavesTemporary;
    };
    for (const Killed& k : {Killed{"unnamed temporary file", {}, false},
                            Killed{"named temporary file", {"CIRRANE_TEST_NAMED_TEMPORARY=1"}, true}})
    {
        SCOPED_TRACE(k.what);
        TempFolder scratch;
        const std::string& folder = scratch.Path();
        // Two chunks of output and more; then the input waits.
        HeldFifo fifo(folder + "/in.wav", StreamedWav(100000));
        const std::string out = folder + "/out.wav";
        const pid_t pid = Start({"render", folder + "/in.wav", out, "--quiet"}, k.environment);
        ASSERT_GT(pid, 0);
        // Killed once the first chunk of rendered audio is in its temporary file.
        constexpr long long kFirstChunkBytes = 16384 * 2 * 4;
        bool exited = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (LargestOpenFileIn(pid, folder) < kFirstChunkBytes && std::chrono::steady_clock::now() < deadline &&
               !(exited = WaitChild(pid, 0.0).ended))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(exited) << "the render ended before it was killed";
        EXPECT_GE(LargestOpenFileIn(pid, folder), kFirstChunkBytes);
        ASSERT_EQ(StopChild(pid, SIGKILL).signal, SIGKILL);
        fifo.Close();

        std::map<std::string, Seen> left = LookAtFolder(folder);
        left.erase("in.wav");
        if (!k.leavesTemporary)
        {
            EXPECT_TRUE(left.empty()) << Names(left);
            continue;
        }
        ASSERT_EQ(left.size(), 1u) << Names(left);
        EXPECT_EQ(left.begin()->first.rfind(".cirrane-" + std::to_string(pid) + "-", 0), 0u) << Names(left);

        // A running process's temporary file (this test's) stays.
        const std::string live = folder + "/.cirrane-" + std::to_string(getpid()) + "-AbCd0123";
        WriteText(live, "in use");
        const ProgramRun next = RunProgram(CIRRANE_TOOL, {"signal", folder + "/next.wav", "--seconds", "0.1"});
        ASSERT_EQ(next.exitCode, 0) << next.err;
        left = LookAtFolder(folder);
        left.erase("in.wav");
        EXPECT_EQ(Names(left), fs::path(live).filename().string() + " next.wav ");
    }
}
