// The shipped bundle in the LV2 hosts Debian packages: the validators, the
// offline renderers lv2file and lv2apply, jalv on a JACK server with the dummy
// backend, and Ardour 7 headless. Each test starts what it needs and stops it
// by process id.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/file.h>
#include <sys/stat.h>

#include "description/CirraneDescription.h"
#include "tests/host/lv2/LilvHost.h"
#include "tests/host/lv2/OtherHrtfSets.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/host/lv2/WavFiles.h"
#include "tests/host/lv2/XvfbServer.h"
#include "tests/support/Signals.h"
#include "tests/support/XInput.h"

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

namespace fs = std::filesystem;

const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
const std::string kLv2Path = fs::path(kBundle).parent_path().string();
const std::string kMono = CIRRANE_LV2_URI_PREFIX "mono";
const std::string kStereo = CIRRANE_LV2_URI_PREFIX "stereo";
constexpr int kRate = 48000;

// Hosts find only this build's bundle and keep their settings in the scratch folder.
std::vector<std::string> HostEnv(const ScratchDir& home)
{
    return {"LV2_PATH=" + kLv2Path, "HOME=" + home.Path()};
}

#define REQUIRE_PROGRAM(name) \
    ASSERT_TRUE(ProgramAvailable(name)) << (name) << " is missing: scripts/install-deps installs it"

void Pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double Rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    to = std::min(to, x.size());
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST(Lv2Validate, BundleDescriptionHasNoErrors)
{
    REQUIRE_PROGRAM("lv2_validate");
    REQUIRE_PROGRAM("sord_validate");
    const ProcessResult r =
        RunProcess({"lv2_validate", kBundle + "/manifest.ttl", kBundle + "/cirrane.ttl", kBundle + "/presets.ttl"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Found 0 errors"), std::string::npos) << r.output;
}

TEST(Lv2Info, ListsBothPlugInsAndTheirPresetsWithoutErrorLines)
{
    REQUIRE_PROGRAM("lv2info");
    ScratchDir home("lv2info");
    for (const std::string& uri : {kMono, kStereo})
    {
        const ProcessResult r = RunProcess({"lv2info", uri}, HostEnv(home));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);)
        {
            std::string lower = line;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char ch) { return std::tolower(ch); });
            EXPECT_EQ(lower.find("error"), std::string::npos) << uri << ": " << line;
        }
        EXPECT_NE(r.output.find(std::string("Name:              ") + kCirraneEffectName), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("reported by port 5"), std::string::npos) << r.output;
        // Each preset's label on a line of its own, below "Presets:".
        const size_t presets = r.output.find("Presets:");
        ASSERT_NE(presets, std::string::npos) << r.output;
        for (const char* label : {"Front", "Left", "Right", "Behind", "Above", "Wide"})
            EXPECT_TRUE(std::regex_search(r.output.substr(presets), std::regex(std::string("\\n\\s+") + label + "\\n")))
                << label << " in " << r.output;
    }
}

TEST(Lv2Module, ExportsOnlyTheDescriptor)
{
    REQUIRE_PROGRAM("nm");
    const ProcessResult r = RunProcess({"nm", "-D", "--defined-only", kBundle + "/cirrane.so"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> symbols;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            symbols.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(symbols, std::vector<std::string>{"lv2_descriptor"}) << r.output;
}

TEST(Lv2Install, CMakeInstallPutsAWorkingBundleWhereHostsLook)
{
    if (fs::path(CIRRANE_LV2_INSTALL_DIR).is_absolute())
        GTEST_SKIP() << "the bundle installs to " << CIRRANE_LV2_INSTALL_DIR << ", outside any prefix";
    REQUIRE_PROGRAM("lv2ls");
    ScratchDir prefix("lv2-install");
    const ProcessResult r = RunProcess(
        {CIRRANE_CMAKE_COMMAND, "--install", CIRRANE_BUILD_DIR, "--component", "lv2", "--prefix", prefix.Path()}, {},
        120.0);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const fs::path folder = fs::path(prefix.Path()) / CIRRANE_LV2_INSTALL_DIR;
    for (const char* f : {"manifest.ttl", "cirrane.ttl", "presets.ttl", "cirrane.so", "resources/dummy.txt"})
        EXPECT_TRUE(fs::exists(folder / "cirrane.lv2" / f)) << f;

    const ProcessResult ls = RunProcess({"lv2ls"}, {"LV2_PATH=" + folder.string(), "HOME=" + prefix.Path()});
    EXPECT_NE(ls.output.find(kMono), std::string::npos) << ls.output;
    EXPECT_NE(ls.output.find(kStereo), std::string::npos) << ls.output;

    // The installed plug-in finds its data folder: it renders what the built one renders.
    auto render = [](const std::string& bundleDir) {
        LilvBundle bundle(bundleDir);
        HostedPlugin instance(bundle, kMono, kRate);
        EXPECT_TRUE(instance.Ok());
        instance.Driver().azimuth = 45.0f;
        return instance.Ok() ? instance.Driver().Render({Impulse<float>(20000, 9000)}, {512}, 0)
                             : std::vector<std::vector<float>>{};
    };
    const auto installed = render((folder / "cirrane.lv2").string());
    const auto built = render(kBundle);
    ASSERT_EQ(installed.size(), 2u);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_GT(MaxAbsDiff(built[0], built[1]), 1e-3) << "the built bundle renders binaurally";
    EXPECT_EQ(MaxAbsDiff(installed[0], built[0]), 0.0);
    EXPECT_EQ(MaxAbsDiff(installed[1], built[1]), 0.0);
}

// lv2file (urid:map and options, blocks of -b frames) and lv2apply (no features,
// one frame per run) render a file; both must equal this suite's own host.
class Lv2OfflineHosts : public testing::Test
{
protected:
    void SetUp() override
    {
        mInput = {WhiteNoise<float>(30000, 41, 0.5)};
        ASSERT_TRUE(WriteFloatWav(mDir / "in.wav", mInput, kRate));
    }

    std::vector<std::vector<float>> Reference(bool withFeatures, int run)
    {
        LilvBundle bundle(kBundle);
        Lv2TestFeatures features(withFeatures, withFeatures ? run : 0);
        TransportEvents events(features);
        LilvPluginInstance instance(bundle.Plugin(kMono), kRate, features, withFeatures ? &events : nullptr);
        EXPECT_TRUE(instance.Ok());
        if (!instance.Ok())
            return {};
        instance.Driver().azimuth = -60.0f;
        instance.Driver().gain = -3.0f;
        return instance.Driver().Render(mInput, {run}, run);
    }

    ScratchDir mDir{"lv2-offline"};
    ScratchDir mHome{"lv2-offline-home"};
    std::vector<std::vector<float>> mInput;
};

TEST_F(Lv2OfflineHosts, Lv2FileRendersLikeTheTestHost)
{
    REQUIRE_PROGRAM("lv2file");
    // --ignore-clipping: the float file keeps samples beyond full scale, as the test host does.
    const ProcessResult r = RunProcess({"lv2file", "-i", mDir / "in.wav", "-o", mDir / "out.wav", "-b", "256",
                                        "--ignore-clipping", "-p", "azimuth:-60", "-p", "gain:-3", kMono},
                                       HostEnv(mHome), 120.0);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto out = ReadWav(mDir / "out.wav");
    ASSERT_EQ(out.size(), 2u);
    ASSERT_GE(out[0].size(), mInput[0].size());
    const auto ref = Reference(true, 256);
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_GT(Rms(out[0], 10000, 30000), 1.2 * Rms(out[1], 10000, 30000)) << "Azimuth -60: the left ear leads";
    EXPECT_LE(MaxAbsDiff(out[0], ref[0]), 1e-6);
    EXPECT_LE(MaxAbsDiff(out[1], ref[1]), 1e-6);
}

TEST_F(Lv2OfflineHosts, Lv2ApplyRunsFrameByFrameWithoutFeaturesLikeTheTestHost)
{
    REQUIRE_PROGRAM("lv2apply");
    const ProcessResult r = RunProcess(
        {"lv2apply", "-i", mDir / "in.wav", "-o", mDir / "out.wav", "-c", "azimuth", "-60", "-c", "gain", "-3", kMono},
        HostEnv(mHome), 120.0);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto out = ReadWav(mDir / "out.wav");
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[0].size(), mInput[0].size());
    const auto ref = Reference(false, 1);
    ASSERT_EQ(ref.size(), 2u);
    EXPECT_GT(Rms(out[0], 10000, 30000), 1.2 * Rms(out[1], 10000, 30000));
    EXPECT_LE(MaxAbsDiff(out[0], ref[0]), 1e-6);
    EXPECT_LE(MaxAbsDiff(out[1], ref[1]), 1e-6);
}

// ---- jalv on JACK -----------------------------------------------------------

// A JACK server with the dummy backend (no sound card), private to this test.
// Its name comes from a small pool, each name held with a lock for the server's
// life, so suites running side by side never share a server; reusing names
// lets JACK reclaim the registry slot of a server that was killed (the
// registry has eight slots and frees a dead server's only when its name comes
// back).
class JackServer
{
public:
    explicit JackServer(const ScratchDir& dir)
    {
        // A name whose server will not start (another live server has it, or a
        // killed one whose process id has been reused) is passed over.
        for (int k = 0; k < 64 && !mReady; ++k)
        {
            const std::string name = "cirrane-test-" + std::to_string(k);
            if (!Claim(name))
                continue;
            mEnv = {"JACK_DEFAULT_SERVER=" + name, "JACK_NO_AUDIO_RESERVATION=1", "HOME=" + dir.Path(),
                    "LV2_PATH=" + kLv2Path};
            mLogPath = dir / ("jackd-" + std::to_string(k) + ".log");
            mServer = std::make_unique<BackgroundProcess>(std::vector<std::string>{"jackd", "--no-realtime", "-n", name,
                                                                                   "-d", "dummy", "-r",
                                                                                   std::to_string(kRate), "-p", "256"},
                                                          mEnv, mLogPath);
            // jack_wait gives up at once on a killed server's socket that the new one has not replaced yet.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!mReady && mServer->Running() && std::chrono::steady_clock::now() < deadline)
            {
                mReady = RunProcess({"jack_wait", "-w", "-t", "10"}, mEnv, 15.0).exitCode == 0 && mServer->Running();
                if (!mReady)
                    Pause(0.1);
            }
            if (!mReady)
                Release();
        }
        // The monitor is the first client and stays until the end, so it never
        // closes while another client opens (see StartClient).
        if (mReady)
        {
            mMonitorLogPath = dir / "jack-events.log";
            mMonitor = std::make_unique<BackgroundProcess>(std::vector<std::string>{"stdbuf", "-oL", "jack_evmon"},
                                                           mEnv, mMonitorLogPath);
            mReady = WaitForMonitor();
        }
    }
    ~JackServer()
    {
        mMonitor.reset();
        Release();
    }

    bool Ready() const { return mReady; }
    const std::vector<std::string>& Env() const { return mEnv; }
    std::string Log() const { return ReadTextFile(mLogPath); }
    // Runs a JACK client program to completion (jack_connect, jack_transport, …).
    ProcessResult Client(const std::vector<std::string>& argv, const std::string& stdinPath = "",
                         double timeoutSeconds = 15.0) const
    {
        return RunProcess(argv, mEnv, timeoutSeconds, stdinPath);
    }
    void Transport(const ScratchDir& dir, const std::string& command) const
    {
        const std::string path = dir / "transport-commands";
        std::ofstream(path) << command << "\nquit\n";
        const ProcessResult r = Client({"jack_transport"}, path);
        EXPECT_FALSE(r.timedOut) << r.output;
    }
    BackgroundProcess Start(const std::vector<std::string>& argv, const std::string& log,
                            const std::string& stdinPath = "") const
    {
        return BackgroundProcess(argv, mEnv, log, stdinPath);
    }
    // Starts a client that stays for the session and returns once it has
    // registered `ports` ports (its open has finished) or has ended. No other
    // client may open or close meanwhile: a client that closes while another
    // is still opening stays in the opener's table of wake-ups, and the next
    // client given the same slot is then never woken by it, so the server
    // stops running whole cycles (JACK2 1.9.21).
    void StartClient(std::optional<BackgroundProcess>& process, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env, const std::string& log, int ports,
                     const std::string& stdinPath = "")
    {
        process.emplace(argv, env, log, stdinPath);
        mPorts += ports;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CountEvents(" registered", "Port ") < mPorts && process->Running() &&
               std::chrono::steady_clock::now() < deadline)
            Pause(0.02);
    }

private:
    // Holds the pool name's lock (released when this process ends, however it ends).
    bool Claim(const std::string& name)
    {
        const int fd = open(("/tmp/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            mLock = fd;
            return true;
        }
        if (fd >= 0)
            close(fd);
        return false;
    }
    void Release()
    {
        if (mServer)
            mServer->Stop();
        mServer.reset();
        if (mLock >= 0)
            close(mLock);
        mLock = -1;
    }

    // Lines of the monitor's log that start with `prefix` and contain `text`.
    int CountEvents(const std::string& text, const std::string& prefix) const
    {
        std::istringstream lines(ReadTextFile(mMonitorLogPath));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos &&
                 line.find("unregistered") == std::string::npos;
        return n;
    }
    // The monitor reports the clients that open after it, not itself; it
    // prints "Graph reordered" once it is active.
    bool WaitForMonitor() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (mMonitor->Running() && std::chrono::steady_clock::now() < deadline)
        {
            if (CountEvents("", "Graph reordered") > 0)
                return true;
            Pause(0.02);
        }
        return false;
    }

    int mLock = -1;
    std::vector<std::string> mEnv;
    std::string mLogPath;
    std::string mMonitorLogPath;
    std::unique_ptr<BackgroundProcess> mServer;
    std::unique_ptr<BackgroundProcess> mMonitor;
    int mPorts = 0;
    bool mReady = false;
};

// The write end of a FIFO. Children do not inherit it, so closing it here is
// the reader's end of input.
class CommandPipe
{
public:
    explicit CommandPipe(const std::string& path) : mPath(path)
    {
        mkfifo(path.c_str(), 0600);
        mFd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~CommandPipe() { Close(); }
    bool Send(const std::string& line) const
    {
        const std::string text = line + "\n";
        return mFd >= 0 && write(mFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void Close()
    {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    int mFd = -1;
};

// Windows of 10 ms: true where the recording carries signal on either channel.
std::vector<bool> AudibleWindows(const std::vector<std::vector<float>>& rec, size_t window)
{
    std::vector<bool> audible;
    for (size_t at = 0; at + window <= rec[0].size(); at += window)
    {
        bool any = false;
        for (size_t i = at; i < at + window && !any; ++i)
            any = rec[0][i] != 0.0f || rec[1][i] != 0.0f;
        audible.push_back(any);
    }
    return audible;
}

// First index at or after `from` where `count` windows in a row equal `value`, or -1.
long FindRun(const std::vector<bool>& w, size_t from, bool value, size_t count)
{
    size_t run = 0;
    for (size_t i = from; i < w.size(); ++i)
    {
        run = w[i] == value ? run + 1 : 0;
        if (run == count)
            return static_cast<long>(i + 1 - count);
    }
    return -1;
}

// jalv on a private JACK server, with a sine from jack_simple_client at its input.
class Lv2JalvSession
{
public:
    Lv2JalvSession() : mJack(mDir), mCommands(mDir / "jalv-commands") {}

    // Starts jalv with its command line, connects the sine, and returns whether both ran.
    bool Open(const std::vector<std::string>& jalvArgs)
    {
        if (!mJack.Ready())
            return false;
        mJack.StartClient(mSine, {"jack_simple_client"}, mJack.Env(), mDir / "sine.log", 2);
        mJack.StartClient(mJalv, jalvArgs, mJack.Env(), mDir / "jalv.log", 3, mCommands.Path());
        // JACK connects only ports of activated clients: once this succeeds, jalv runs its cycles.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (mJack.Client({"jack_connect", "jack_simple_client:output1", "cirrane:in"}).exitCode == 0)
                return true;
            Pause(0.1);
        }
        return false;
    }

    // jalv reports JACK's transport to the plug-in when its state or frame
    // changes, but at launch only now and then (most launches report the
    // stopped transport in the first cycle, some report nothing, and a plug-in
    // never told counts as playing). A locate while stopped is reported
    // (speed 0) every time: locate until a short recording is silent.
    bool TellStopped()
    {
        // Bounded well inside the test's time-out, so a starved server fails the
        // test rather than getting it killed (which would leave JACK's registry behind).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int attempt = 1; attempt <= 10 && std::chrono::steady_clock::now() < deadline; ++attempt)
        {
            mJack.Transport(mDir, "locate " + std::to_string(attempt * kRate));
            Pause(0.2);
            const std::string path = mDir / "stopped.wav";
            // jack_rec reads its duration as whole seconds.
            const ProcessResult r = mJack.Client(
                {"jack_rec", "-f", path, "-d", "1", "-b", "16", "cirrane:out_l", "cirrane:out_r"}, "", 15.0);
            const auto recorded = ReadWav(path);
            if (r.exitCode != 0 || recorded.size() != 2 || recorded[0].size() < kRate / 2)
                continue;
            const std::vector<bool> w = AudibleWindows(recorded, kRate / 100);
            if (std::none_of(w.begin() + static_cast<long>(w.size() / 2), w.end(), [](bool a) { return a; }))
                return true;
        }
        return false;
    }

    // Ends jalv by closing its input (its console reads to the end), then SIGTERM
    // if it has not gone; returns whether it was still running until then.
    bool Close()
    {
        mSine.reset();
        const bool ranThrough = mJalv && mJalv->Running();
        mCommands.Close();
        for (int i = 0; i < 50 && mJalv && mJalv->Running(); ++i)
            Pause(0.1);
        mJalv.reset();
        return ranThrough;
    }

    ScratchDir mDir{"lv2-jalv"};
    JackServer mJack;
    CommandPipe mCommands;
    std::optional<BackgroundProcess> mJalv;
    std::optional<BackgroundProcess> mSine;
};

// Once jalv has reported JACK's stopped transport the plug-in is silent, bit
// for bit, until the transport plays; then it follows the transport. jalv's
// console loads presets.
TEST(Lv2Jalv, FollowsJacksTransportOnceToldAndLoadsPresets)
{
    for (const char* program : {"jackd", "jack_wait", "jack_evmon", "stdbuf", "jack_transport", "jack_connect",
                                "jack_rec", "jack_simple_client", "jalv"})
        REQUIRE_PROGRAM(program);
    Lv2JalvSession s;
    ASSERT_TRUE(s.mJack.Ready()) << s.mJack.Log();
    ASSERT_TRUE(s.Open({"jalv", "-n", "cirrane", "-c", "azimuth=90", kMono})) << s.mJalv->Log();
    ASSERT_TRUE(s.TellStopped()) << "the plug-in stays audible after locates: " << s.mJalv->Log();

    // The recording outlasts the steps below however slowly they run; it has
    // its ports before the transport starts.
    const ScratchDir& dir = s.mDir;
    std::optional<BackgroundProcess> recording;
    s.mJack.StartClient(recording,
                        {"jack_rec", "-f", dir / "rec.wav", "-d", "9", "-b", "16", "cirrane:out_l", "cirrane:out_r"},
                        s.mJack.Env(), dir / "rec.log", 2);
    BackgroundProcess& rec = *recording;
    Pause(1.0);
    s.mJack.Transport(dir, "play");
    Pause(1.5);
    // jalv reads the presets' file when it lists them.
    ASSERT_TRUE(s.mCommands.Send("presets"));
    ASSERT_TRUE(s.mCommands.Send("preset " + kMono + "/presets/left"));
    Pause(1.5);
    s.mJack.Transport(dir, "stop");
    Pause(2.0);
    s.mJack.Transport(dir, "play");
    for (int i = 0; i < 600 && rec.Running(); ++i)
        Pause(0.1);
    EXPECT_FALSE(rec.Running()) << rec.Log();
    rec.Stop();
    EXPECT_TRUE(s.Close()) << "jalv ended early: " << ReadTextFile(dir / "jalv.log");

    const auto played = ReadWav(dir / "rec.wav");
    ASSERT_EQ(played.size(), 2u) << rec.Log();
    const size_t window = kRate / 100;
    const std::vector<bool> w = AudibleWindows(played, window);
    // silent (stopped) → audible (playing) → silent (stopped) → audible again
    const long firstSound = FindRun(w, 0, true, 10);
    ASSERT_GT(firstSound, 20) << "silent until the transport plays";
    EXPECT_EQ(std::find(w.begin(), w.end(), true) - w.begin(), firstSound) << "not a sample before the start";
    const long stopped = FindRun(w, static_cast<size_t>(firstSound), false, 40);
    ASSERT_GT(stopped, firstSound + 100) << "stopping the transport silences it";
    const long resumed = FindRun(w, static_cast<size_t>(stopped), true, 10);
    ASSERT_GT(resumed, stopped + 40) << "playing again resumes it";

    // Azimuth 90 from the command line, then the preset "Left" (Azimuth -90) through jalv's console.
    const auto& l = played[0];
    const auto& r = played[1];
    // Judged right after the start and right before the stop: on a busy machine
    // the synchronous server runs slower than the clock, so the stretches
    // between the commands hold less audio than the pauses between them.
    const size_t a = static_cast<size_t>(firstSound) * window, b = static_cast<size_t>(stopped) * window;
    const size_t early = a + kRate / 20, late = b - kRate / 50;
    EXPECT_GT(Rms(r, early, early + kRate / 10), 1.2 * Rms(l, early, early + kRate / 10)) << "right ear first";
    EXPECT_GT(Rms(l, late - kRate / 10, late), 1.2 * Rms(r, late - kRate / 10, late))
        << "left ear after the preset: " << ReadTextFile(dir / "jalv.log");

    // The restart fades in: the first samples after the silence are far below what follows.
    size_t onset = static_cast<size_t>(resumed) * window;
    while (onset > 0 && (l[onset - 1] != 0.0f || r[onset - 1] != 0.0f))
        --onset;
    auto peak = [&](size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < std::min(to, l.size()); ++i)
            p = std::max({p, std::fabs(l[i]), std::fabs(r[i])});
        return p;
    };
    EXPECT_LT(peak(onset, onset + 24), 0.3f * peak(onset + 256, onset + 2048));
}

// ---- jalv.gtk3 with the editor, under Xvfb ----------------------------------

// The deepest window of the given size below top (the editor inside suil's wrapper), or 0.
Window FindWindowOfSize(Display* d, Window top, int w, int h)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(d, top, &root, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i)
        found = FindWindowOfSize(d, children[i], w, h);
    for (unsigned i = 0; i < n && !found; ++i)
    {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[i], &a) && a.width == w && a.height == h && a.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

// Pixels of window that differ from the PNG (0xAARRGGBB), outside the bottom-right
// corner where the logo animates; -1 when the window cannot be read.
long DifferingPixels(Display* d, Window window, const KitBitmap& png)
{
    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(png.Width()), static_cast<unsigned>(png.Height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return -1;
    long differing = 0;
    for (int y = 0; y < png.Height(); ++y)
        for (int x = 0; x < png.Width(); ++x)
            if (!(x >= 400 && y >= 395) && (static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff) !=
                                               (png.Pixels()[y * png.RowSpan() + x] & 0xffffff))
                ++differing;
    XDestroyImage(image);
    return differing;
}

// Two seconds of the jalv client's output recorded with jack_rec into path;
// wedged becomes true when JACK's graph gave the recorder no cycles.
std::vector<std::vector<float>> RecordCirrane(JackServer& jack, const std::string& path, bool& wedged)
{
    const ProcessResult r =
        jack.Client({"jack_rec", "-f", path, "-d", "2", "-b", "16", "cirrane:out_l", "cirrane:out_r"}, "", 30.0);
    wedged = wedged || r.timedOut;
    if (!r.timedOut)
    {
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    return ReadWav(path);
}

// One jalv.gtk3 session; true when JACK's graph wedged (a recording got no
// cycles at all), which a machine whose cores are all busy now and then brings
// about with or without an editor; nothing is judged then.
bool RunJalvGtkSession()
{
    ScratchDir dir("lv2-jalv-gtk");
    XvfbServer x(dir);
    EXPECT_TRUE(x.Ready()) << x.Log();
    if (!(x.Ready()))
        return false;
    JackServer jack(dir);
    EXPECT_TRUE(jack.Ready()) << jack.Log();
    if (!(jack.Ready()))
        return false;
    const std::string png = dir / "snapshot.png";
    // Quality at the port's default, Classic, as jalv starts it.
    const ProcessResult snap =
        RunProcess({CIRRANE_TOOL_PATH, "snapshot", png, "--azimuth", "-90", "--quality", "classic"});
    EXPECT_EQ(snap.exitCode, 0) << snap.output;
    if (!(snap.exitCode == 0))
        return false;
    const auto snapshot = KitLoadPng(png);
    EXPECT_TRUE(snapshot);
    if (!(snapshot))
        return false;

    std::vector<std::string> env = jack.Env();
    env.push_back("DISPLAY=" + x.Name());
    std::optional<BackgroundProcess> sineClient, jalvClient;
    jack.StartClient(sineClient, {"jack_simple_client"}, jack.Env(), dir / "sine.log", 2);
    jack.StartClient(jalvClient, {"jalv.gtk3", "-n", "cirrane", "-c", "azimuth=-90", kMono}, env, dir / "jalv.log", 3);
    BackgroundProcess& jalv = *jalvClient;
    BackgroundProcess& sine = *sineClient;
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt)
    {
        connected = jack.Client({"jack_connect", "jack_simple_client:output1", "cirrane:in"}).exitCode == 0;
        if (!connected)
            Pause(0.1);
    }
    EXPECT_TRUE(connected) << jalv.Log();
    if (!(connected))
        return false;
    // Playing, whether or not this jalv told the plug-in of the transport at its start.
    jack.Transport(dir, "play");

    Display* d = XOpenDisplay(x.Name().c_str());
    EXPECT_NE(d, nullptr);
    if (!(d != nullptr))
        return false;
    // jalv's windows are reshaped and replaced while it starts: a request on a
    // window that went away is tried again, not the end of this process (which
    // Xlib's default handler would make it, leaving its servers behind).
    struct ErrorHandlerScope
    {
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ~ErrorHandlerScope() { XSetErrorHandler(previous); }
    } ignoreErrors;
    Window editor = 0;
    for (int i = 0; i < 200 && !editor; ++i)
    {
        editor = FindWindowOfSize(d, DefaultRootWindow(d), snapshot->Width(), snapshot->Height());
        if (!editor)
            Pause(0.05);
    }
    EXPECT_NE(editor, 0u) << "no editor window: " << jalv.Log();
    if (!(editor != 0u))
        return false;
    long differing = -1;
    for (int i = 0; i < 200 && differing != 0; ++i)
    {
        differing = DifferingPixels(d, editor, *snapshot);
        if (differing != 0)
            Pause(0.05);
    }
    EXPECT_EQ(differing, 0) << "the editor inside jalv shows what `cirrane snapshot` shows";

    bool wedged = false;
    auto record = [&](const std::string& name) { return RecordCirrane(jack, dir / name, wedged); };
    // Judged on the second of two seconds, well after any change has settled.
    const auto left = record("left.wav");
    if (wedged)
    {
        XCloseDisplay(d);
        return true;
    }
    EXPECT_EQ(left.size(), 2u);
    if (left.size() != 2)
        return false;
    EXPECT_GT(Rms(left[0], kRate, 2 * kRate), 1.2 * Rms(left[1], kRate, 2 * kRate)) << "Azimuth -90: left ear louder";

    // Drag the Azimuth knob upwards (towards +90) from near its bottom to the top of the screen.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, editor, DefaultRootWindow(d), 141, 140, &rootX, &rootY, &child);
    FakeMotion(d, rootX, rootY);
    FakeButton(d, 1, true);
    for (int y = rootY - 10; y >= 0; y -= 10)
    {
        FakeMotion(d, rootX, y);
        Pause(0.02);
    }
    FakeMotion(d, rootX, 0);
    FakeButton(d, 1, false);
    // The knob shows the change once jalv's idle calls have run the editor.
    for (int i = 0; i < 200 && DifferingPixels(d, editor, *snapshot) < 100; ++i)
        Pause(0.05);
    EXPECT_GE(DifferingPixels(d, editor, *snapshot), 100) << "the knob turned";
    const auto right = record("right.wav");
    if (wedged)
    {
        XCloseDisplay(d);
        return true;
    }
    EXPECT_EQ(right.size(), 2u);
    if (right.size() != 2)
        return false;
    EXPECT_GT(Rms(right[1], kRate, 2 * kRate), 1.2 * Rms(right[0], kRate, 2 * kRate))
        << "after the drag: right ear louder";
    XCloseDisplay(d);
    sine.Stop();
    EXPECT_TRUE(jalv.Running()) << "jalv.gtk3 ran through: " << jalv.Log();
    jalv.Stop();
    return false;
}

TEST(Lv2JalvGtk, ShowsTheEditorWhoseAzimuthKnobMovesTheSource)
{
    for (const char* program : {"jackd", "jack_wait", "jack_evmon", "stdbuf", "jack_transport", "jack_connect",
                                "jack_rec", "jack_simple_client", "jalv.gtk3", "Xvfb"})
        REQUIRE_PROGRAM(program);
    EXPECT_FALSE(RunJalvGtkSession()) << "the recorder got no cycles from JACK";
}

// ---- The HRTF file in jalv -------------------------------------------------------

const std::string kHrtfFileProperty = CIRRANE_LV2_URI_PREFIX "hrtfFile";

// The right ear's level over the left's, after the first half second.
double RightOverLeft(const std::vector<std::vector<float>>& rec)
{
    const double left = Rms(rec[0], kRate / 2, rec[0].size());
    return left > 0.0 ? Rms(rec[1], kRate / 2, rec[1].size()) / left : 0.0;
}

// Polls until the file holds text; false after about 30 seconds.
bool WaitForText(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 600; ++i)
    {
        if (ReadTextFile(path).find(text) != std::string::npos)
            return true;
        Pause(0.05);
    }
    return false;
}

// One jalv.gtk3 session with its generic controls (-g): the HRTF file row's
// chooser, driven with xdotool, loads an ear-swapped set, and the recording
// moves from the right ear (the shipped set at Azimuth 90) to the left. True
// when JACK's graph wedged (see RunJalvGtkSession); nothing is judged then.
bool RunJalvGtkFileSession()
{
    ScratchDir dir("lv2-jalv-gtk-file");
    const std::string swapped = dir / "swapped.sofa";
    std::string error;
    EXPECT_TRUE(WriteEarSwappedSofa(kBundle + "/resources", swapped, error)) << error;
    XvfbServer x(dir);
    EXPECT_TRUE(x.Ready()) << x.Log();
    JackServer jack(dir);
    EXPECT_TRUE(jack.Ready()) << jack.Log();
    if (!error.empty() || !x.Ready() || !jack.Ready())
        return false;
    std::vector<std::string> env = jack.Env();
    env.push_back("DISPLAY=" + x.Name());
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return RunProcess(args, {"DISPLAY=" + x.Name()}, 30.0);
    };

    std::optional<BackgroundProcess> sineClient, jalvClient;
    jack.StartClient(sineClient, {"jack_simple_client"}, jack.Env(), dir / "sine.log", 2);
    // -d: jalv prints the patch messages between its controls and the plug-in.
    const std::string log = dir / "jalv.log";
    jack.StartClient(jalvClient, {"stdbuf", "-oL", "jalv.gtk3", "-g", "-d", "-n", "cirrane", "-c", "azimuth=90", kMono},
                     env, log, 3);
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt)
    {
        connected = jack.Client({"jack_connect", "jack_simple_client:output1", "cirrane:in"}).exitCode == 0;
        if (!connected)
            Pause(0.1);
    }
    EXPECT_TRUE(connected) << ReadTextFile(log);
    if (!connected)
        return false;
    jack.Transport(dir, "play");

    bool wedged = false;
    auto record = [&](const std::string& name) { return RecordCirrane(jack, dir / name, wedged); };

    // The plug-in answers jalv's patch:Get: the shipped set plays.
    EXPECT_TRUE(WaitForText(log, "\"MIT KEMAR (shipped)\"")) << ReadTextFile(log);
    const auto shipped = record("shipped.wav");
    if (wedged)
        return true;
    EXPECT_EQ(shipped.size(), 2u);
    if (shipped.size() != 2)
        return false;
    EXPECT_GT(RightOverLeft(shipped), 1.2) << "the shipped set at Azimuth 90: the right ear";

    // The controls window (as -n has it, without jalv's menu; no window
    // manager: at the screen's top left); the HRTF file row, below the seven
    // ports' rows (Quality a list, Diffuse EQ a check box), holds jalv's file
    // button.
    const ProcessResult window = xdotool({"search", "--sync", "--onlyvisible", "--name", kCirraneEffectName});
    EXPECT_EQ(window.exitCode, 0) << window.output;
    const std::string windowId = window.output.substr(0, window.output.find('\n'));
    EXPECT_EQ(xdotool({"mousemove", "--window", windowId, "283", "235", "click", "1"}).exitCode, 0);
    const ProcessResult dialog = xdotool({"search", "--sync", "--onlyvisible", "--name", "Open File"});
    EXPECT_EQ(dialog.exitCode, 0) << "the HRTF file button opens GTK's chooser: " << dialog.output;
    if (dialog.exitCode != 0)
        return false;
    const std::string dialogId = dialog.output.substr(0, dialog.output.find('\n'));
    // The location field (ctrl+L) takes a typed path and Return chooses it.
    // Keys typed while the field is still opening are lost: the dialog then
    // stays, since no such file exists, and the path is typed again over
    // what the field holds.
    bool taken = false;
    for (int attempt = 0; attempt < 5 && !taken; ++attempt)
    {
        xdotool({"windowfocus", "--sync", dialogId});
        xdotool({"key", "ctrl+l"});
        Pause(0.5);
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "20", swapped});
        xdotool({"key", "Return"});
        for (int i = 0; i < 100 && !taken; ++i)
        {
            taken = ReadTextFile(log).find("\"swapped.sofa\"") != std::string::npos;
            if (!taken)
                Pause(0.05);
        }
    }
    EXPECT_TRUE(taken) << "the plug-in tells the set it loaded: " << ReadTextFile(log);
    const std::string dump = ReadTextFile(log);
    EXPECT_NE(dump.find("patch:property <" + kHrtfFileProperty + ">"), std::string::npos) << dump;
    EXPECT_NE(dump.find(swapped), std::string::npos) << "the chosen path goes to the plug-in: " << dump;

    const auto chosen = record("chosen.wav");
    if (wedged)
        return true;
    EXPECT_EQ(chosen.size(), 2u);
    if (chosen.size() != 2)
        return false;
    EXPECT_LT(RightOverLeft(chosen), 1.0 / 1.2) << "the ear-swapped set: the left ear";
    jalvClient.reset();
    return false;
}

TEST(Lv2JalvGtk, ItsOwnFileChooserLoadsTheHrtfFileAndTheSoundFollows)
{
    for (const char* program : {"jackd", "jack_wait", "jack_evmon", "stdbuf", "jack_transport", "jack_connect",
                                "jack_rec", "jack_simple_client", "jalv.gtk3", "Xvfb", "xdotool"})
        REQUIRE_PROGRAM(program);
    EXPECT_FALSE(RunJalvGtkFileSession()) << "the recorder got no cycles from JACK";
}

// A session saved with the file (through lilv's state functions, as jalv
// saves one) and loaded with jalv -l plays the file; jalv's console lists the
// property among its controls.
TEST(Lv2Jalv, LoadsTheHrtfFileOfASavedSession)
{
    for (const char* program : {"jackd", "jack_wait", "jack_evmon", "stdbuf", "jack_transport", "jack_connect",
                                "jack_rec", "jack_simple_client", "jalv"})
        REQUIRE_PROGRAM(program);
    Lv2JalvSession s;
    const std::string swapped = s.mDir / "swapped.sofa";
    std::string error;
    ASSERT_TRUE(WriteEarSwappedSofa(kBundle + "/resources", swapped, error)) << error;
    const std::string session = s.mDir / "session";
    {
        LilvBundle bundle(kBundle);
        HostedPlugin plugin(bundle, kMono, kRate, 0, Lv2WorkerMode::kSynchronous);
        ASSERT_TRUE(plugin.Ok());
        plugin.events.AddPatchSet(0, kHrtfFileProperty, swapped);
        const float* ins[] = {nullptr};
        float* outs[] = {nullptr, nullptr};
        plugin.Driver().Run(ins, outs, 0);
        plugin.Driver().azimuth = 90.0f;
        LilvState* state = plugin.instance.SaveState(bundle.World(), session);
        ASSERT_NE(state, nullptr);
        lilv_state_free(state);
    }
    ASSERT_TRUE(s.mJack.Ready()) << s.mJack.Log();
    ASSERT_TRUE(s.Open({"stdbuf", "-oL", "jalv", "-n", "cirrane", "-l", session, kMono})) << s.mJalv->Log();
    s.mJack.Transport(s.mDir, "play");
    ASSERT_TRUE(s.mCommands.Send("controls"));
    EXPECT_TRUE(WaitForText(s.mDir / "jalv.log", "hrtfFile")) << s.mJalv->Log();
    const ProcessResult r = s.mJack.Client(
        {"jack_rec", "-f", s.mDir / "rec.wav", "-d", "2", "-b", "16", "cirrane:out_l", "cirrane:out_r"}, "", 30.0);
    ASSERT_FALSE(r.timedOut) << "the recorder got no cycles from JACK";
    const auto played = ReadWav(s.mDir / "rec.wav");
    ASSERT_EQ(played.size(), 2u) << r.output;
    EXPECT_LT(RightOverLeft(played), 1.0 / 1.2) << "Azimuth 90 through the ear-swapped set: the left ear";
    EXPECT_TRUE(s.Close()) << "jalv ended early: " << s.mJalv->Log();
}

// ---- Ardour 7 headless --------------------------------------------------------

TEST(Lv2Ardour, ExportsABinauralMixAndReportsThePlugInsLatency)
{
    REQUIRE_PROGRAM("ardour7-lua");
    ScratchDir dir("lv2-ardour");
    const std::string script = dir / "session.lua";
    std::ofstream(script) << R"LUA(
local uri = os.getenv("CIRRANE_URI")
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name("Sine Wave")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
local s = create_session(os.getenv("CIRRANE_SESSION"), "cirrane", 48000)
assert(s, "no session")
local tracks = s:new_audio_track(1, 2, nil, 1, "Source", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front()
track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
local p = ARDOUR.LuaAPI.new_plugin(s, uri, ARDOUR.PluginType.LV2, "")
assert(not p:isnil(), "plug-in not found")
assert(track:add_processor_by_index(p, 0, nil, true) == 0, "plug-in not added")
ARDOUR.LuaAPI.set_processor_param(p, 0, 90)
-- The session recomputes latency compensation in the background.
local function settled_latency(from)
  local latency = p:to_insert():signal_latency()
  for i = 1, 100 do
    latency = p:to_insert():signal_latency()
    if latency ~= from and track:playback_latency(false) == latency then break end
    ARDOUR.LuaAPI.usleep(20000)
  end
  return latency
end
local high = settled_latency(-1)
print("cirrane-high-latency " .. high)
-- Quality to Classic, found by its label: the plug-in reports the new
-- latency on its port from its next run, and Ardour follows it.
local plug = p:to_insert():plugin(0)
local quality = nil
for n = 0, plug:parameter_count() - 1 do
  if plug:parameter_label(plug:nth_parameter(n, true)) == "Quality" then quality = n break end
end
assert(quality and ARDOUR.LuaAPI.set_processor_param(p, quality, 0), "Quality not set")
local latency = settled_latency(high)
print("cirrane-plugin-latency " .. latency)
print("cirrane-track-latency " .. track:playback_latency(false))
-- A fresh exporter each time: a reused one writes an empty file.
local function export(name)
  local e = s:simple_export()
  e:set_folder(os.getenv("CIRRANE_EXPORT"))
  e:set_name(name)
  e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348") -- "WAV @ session-rate"
  e:set_range(0, 96000)
  print("cirrane-export " .. tostring(e:run_export()))
end
export("cirrane")
-- The source moved to the left.
ARDOUR.LuaAPI.set_processor_param(p, 0, -90)
export("cirrane-left")
-- Drop every reference into the session before closing it: a track list the
-- garbage collector frees after the session is gone reads freed memory.
p = nil
plug = nil
track = nil
tracks = nil
s = nil
collectgarbage()
close_session()
)LUA";
    fs::create_directories(dir / "export");
    std::vector<std::string> env = HostEnv(dir);
    env.push_back("CIRRANE_URI=" + kMono);
    env.push_back("CIRRANE_SESSION=" + (dir / "session"));
    env.push_back("CIRRANE_EXPORT=" + (dir / "export"));
    // Ardour 7's headless sessions sometimes corrupt their own heap while
    // exporting (glibc aborts with "double free or corruption"); they do so
    // with Ardour's own a-Delay in place of this plug-in too, about one run
    // in four on a single core. A session that dies by a signal is run again
    // from scratch; an ordinary failure is not.
    ProcessResult r;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        fs::remove_all(dir / "session");
        fs::remove_all(dir / "export");
        fs::create_directories(dir / "export");
        r = RunProcess({"ardour7-lua", script}, env, 120.0);
        if (r.exitCode != -1 || r.timedOut)
            break;
    }
    ASSERT_EQ(r.exitCode, 0) << r.output;
    size_t exports = 0;
    for (size_t at = r.output.find("cirrane-export true"); at != std::string::npos;
         at = r.output.find("cirrane-export true", at + 1))
        ++exports;
    EXPECT_EQ(exports, 2u) << r.output;

    // Ardour reads the latency port, at the default High quality what this
    // suite's host reads, and after the switch to Classic the first versions'
    // 2048 frames; the track's playback latency carries it.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("cirrane-high-latency (\\d+)"))) << r.output;
    {
        LilvBundle bundle(kBundle);
        HostedPlugin instance(bundle, kMono, 48000.0, 256);
        ASSERT_TRUE(instance.Ok());
        instance.Driver().Render({std::vector<float>(256, 0.0f)}, {256}, 0);
        EXPECT_EQ(std::stoi(m[1]), static_cast<int>(instance.Driver().latency));
    }
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("cirrane-plugin-latency (\\d+)"))) << r.output;
    EXPECT_EQ(std::stoi(m[1]), 2048);
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("cirrane-track-latency (\\d+)"))) << r.output;
    EXPECT_EQ(std::stoi(m[1]), 2048);

    // Azimuth 90 puts the source on the right, -90 on the left. The first
    // crossfade after the start fades the unconvolved signal into the first
    // response, so the second half is judged.
    const auto right = ReadWav(dir / "export/cirrane.wav");
    const auto left = ReadWav(dir / "export/cirrane-left.wav");
    ASSERT_EQ(right.size(), 2u) << r.output;
    ASSERT_EQ(left.size(), 2u) << r.output;
    ASSERT_GE(right[0].size(), 96000u);
    ASSERT_GE(left[0].size(), 96000u);
    EXPECT_GT(Rms(right[0], 48000, 96000), 1e-3) << "the export carries the test signal";
    EXPECT_GT(Rms(right[1], 48000, 96000), 1.2 * Rms(right[0], 48000, 96000));
    EXPECT_GT(Rms(left[0], 48000, 96000), 1.2 * Rms(left[1], 48000, 96000));
}

// Writes at folder a user's preset bundle for the mono plug-in whose state
// holds only the HRTF file: the SOFA file beside it, named relative to the
// preset. False when it cannot be written.
bool WriteHrtfFilePreset(const std::string& folder, const std::string& label, const std::string& fileName)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    std::ofstream manifest(folder + "/manifest.ttl");
    manifest << prefixes << "<preset.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kMono
             << "> ;\n\trdfs:seeAlso <preset.ttl> .\n";
    std::ofstream preset(folder + "/preset.ttl");
    preset << prefixes << "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" << kMono << "> ;\n\trdfs:label \"" << label
           << "\" ;\n\tstate:state [\n\t\t<" << kHrtfFileProperty << "> <" << fileName << ">\n\t] .\n";
    return !ec && manifest.flush() && preset.flush();
}

// Ardour's Lua reaches no patch:Set: its control for the HRTF file property
// takes numbers only, and a plug-in insert's immediate events carry MIDI. The
// file is chosen with a preset instead, which Ardour restores through the
// plug-in's state like a session's. The session saved with it and opened
// again without the preset plays the file: Ardour kept it in the plug-in's
// state. The plug-in loads the file inside its state restore, so nothing is
// waited for.
TEST(Lv2Ardour, AChosenHrtfFileIsSavedWithTheSessionAndLoadedAgain)
{
    REQUIRE_PROGRAM("ardour7-lua");
    ScratchDir dir("lv2-ardour-file");
    const std::string presets = dir / "presets";
    const std::string presetBundle = presets + "/ear-swapped.lv2";
    const std::string label = "Ear-swapped set";
    std::string error;
    ASSERT_TRUE(WriteHrtfFilePreset(presetBundle, label, "ear-swapped.sofa"));
    ASSERT_TRUE(WriteEarSwappedSofa(kBundle + "/resources", presetBundle + "/ear-swapped.sofa", error)) << error;

    const std::string script = dir / "session.lua";
    std::ofstream(script) << R"LUA(
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy backend")
AudioEngine:set_device_name("Sine Wave")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
local function export(s, name)
  local e = s:simple_export()
  e:set_folder(os.getenv("CIRRANE_EXPORT"))
  e:set_name(name)
  e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348") -- "WAV @ session-rate"
  e:set_range(0, 96000)
  print("cirrane-export " .. tostring(e:run_export()))
end
local s, tracks, track, p, plugin, preset
if os.getenv("CIRRANE_REOPEN") == "1" then
  s = load_session(os.getenv("CIRRANE_SESSION"), "cirrane")
  assert(s, "session not loaded")
  export(s, "reopened")
else
  s = create_session(os.getenv("CIRRANE_SESSION"), "cirrane", 48000)
  assert(s, "no session")
  tracks = s:new_audio_track(1, 2, nil, 1, "Source", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  track = tracks:front()
  track:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  p = ARDOUR.LuaAPI.new_plugin(s, os.getenv("CIRRANE_URI"), ARDOUR.PluginType.LV2, "")
  assert(not p:isnil(), "plug-in not found")
  assert(track:add_processor_by_index(p, 0, nil, true) == 0, "plug-in not added")
  ARDOUR.LuaAPI.set_processor_param(p, 0, 90)
  export(s, "shipped")
  plugin = p:to_insert():plugin(0)
  preset = plugin:preset_by_label(os.getenv("CIRRANE_PRESET"))
  assert(preset, "preset not found")
  assert(plugin:load_preset(preset), "preset not loaded")
  export(s, "chosen")
  assert(s:save_state("", false, false, false, false, false) == 0, "session not saved")
end
-- Every reference into the session goes before it closes (see the test above).
preset = nil
plugin = nil
p = nil
plug = nil
track = nil
tracks = nil
s = nil
collectgarbage()
close_session()
)LUA";
    const std::string session = dir / "session";
    const std::string exports = dir / "export";
    // Opened again, Ardour finds only the plug-in's bundle: the file can come from the session alone.
    auto run = [&](bool reopen) {
        std::vector<std::string> env = {"HOME=" + dir.Path(), "CIRRANE_URI=" + kMono, "CIRRANE_SESSION=" + session,
                                        "CIRRANE_EXPORT=" + exports, "CIRRANE_PRESET=" + label};
        env.push_back("LV2_PATH=" + (reopen ? kLv2Path : kLv2Path + ":" + presets));
        env.push_back(std::string("CIRRANE_REOPEN=") + (reopen ? "1" : "0"));
        // A session that dies by a signal is run again from scratch (see the test above).
        ProcessResult r;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (!reopen)
                fs::remove_all(session);
            fs::remove_all(exports);
            fs::create_directories(exports);
            r = RunProcess({"ardour7-lua", script}, env, 120.0);
            if (r.exitCode != -1 || r.timedOut)
                break;
        }
        return r;
    };
    auto exported = [](const ProcessResult& r) {
        size_t n = 0;
        for (size_t at = r.output.find("cirrane-export true"); at != std::string::npos;
             at = r.output.find("cirrane-export true", at + 1))
            ++n;
        return n;
    };
    // The second half of two seconds at Azimuth 90 (see the test above).
    auto levels = [&](const std::string& name) {
        const auto rec = ReadWav(exports + "/" + name);
        EXPECT_EQ(rec.size(), 2u) << name;
        if (rec.size() != 2 || rec[0].size() < 96000)
            return std::pair<double, double>(0.0, 0.0);
        return std::pair<double, double>(Rms(rec[0], 48000, 96000), Rms(rec[1], 48000, 96000));
    };

    const ProcessResult created = run(false);
    ASSERT_EQ(created.exitCode, 0) << created.output;
    EXPECT_EQ(exported(created), 2u) << created.output;
    const auto [shippedLeft, shippedRight] = levels("shipped.wav");
    EXPECT_GT(shippedLeft, 1e-3) << "the export carries the test signal";
    EXPECT_GT(shippedRight, 1.2 * shippedLeft) << "the shipped set at Azimuth 90: the right ear";
    const auto [chosenLeft, chosenRight] = levels("chosen.wav");
    EXPECT_GT(chosenLeft, 1.2 * chosenRight) << "the ear-swapped set at Azimuth 90: the left ear";

    // The plug-in's saved state names the file.
    bool named = false;
    for (const auto& entry : fs::recursive_directory_iterator(session + "/plugins"))
    {
        if (entry.path().extension() != ".ttl")
            continue;
        const std::string text = ReadTextFile(entry.path().string());
        named = named || (text.find(kHrtfFileProperty) != std::string::npos &&
                          text.find("ear-swapped.sofa") != std::string::npos);
    }
    EXPECT_TRUE(named) << "no state file under " << session << "/plugins names the HRTF file";

    const ProcessResult reopened = run(true);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.output;
    EXPECT_EQ(exported(reopened), 1u) << reopened.output;
    const auto [reopenedLeft, reopenedRight] = levels("reopened.wav");
    EXPECT_GT(reopenedLeft, 1e-3) << "the export carries the test signal";
    EXPECT_GT(reopenedLeft, 1.2 * reopenedRight) << "the reopened session plays the ear-swapped set: the left ear";
}

}  // namespace
