#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/IEffectDriver.h"
#include "framework/IHostSink.h"
#include "tests/framework/RecordingBase.h"

namespace
{
// Tells from outside whether the base's mutex is held: a probe thread tries to
// take it, and while the caller holds the mutex the probe cannot get through.
// A correct caller always passes; a caller that does not lock is caught unless
// the probe thread is kept off the processor for the whole wait.
class LockProbe
{
public:
    void Start(RecursiveMutex& mutex)
    {
        // The attempt needs a thread of its own: the mutex is recursive, so the thread that holds
        // it could simply lock it again.
        mThread = std::thread([this, &mutex] {
            mutex.Lock();
            mAcquired = true;
            mutex.Unlock();
        });
        // Gives the probe time to take a free mutex. If the mutex is held, the probe stays blocked
        // in Lock and mAcquired remains false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool Started() const { return mThread.joinable(); }
    bool Acquired() const { return mAcquired; }
    // Call this once, after Start and after the mutex is released. Joining earlier would wait
    // forever, joining a thread never started throws, and destroying one still joinable ends the
    // program.
    void Join() { mThread.join(); }

private:
    std::thread mThread;
    // Atomic because the probe thread writes it while the test thread reads it.
    std::atomic<bool> mAcquired{false};
};

// Records each hook together with whether the probe could take the mutex at that point.
class ProbedBase : public RecordingBase
{
public:
    void SendHostEdit(int index, double normalized) override
    {
        Probe();
        RecordingBase::SendHostEdit(index, normalized);
    }
    void ParameterChanged(int index) override
    {
        Probe();
        RecordingBase::ParameterChanged(index);
    }
    void Probe()
    {
        // One probe serves all hooks. Started in the first, it is still waiting in the next, so
        // releasing the mutex in between could let it through and record true.
        if (!probe.Started())
            probe.Start(Mutex());
        unlocked.push_back(probe.Acquired());
    }

    LockProbe probe;
    std::vector<bool> unlocked;
};

class RecordingEditor : public IEditorView
{
public:
    explicit RecordingEditor(std::vector<std::string>& log, const IEffectBase* base = nullptr) : mLog(log), mBase(base)
    {
    }
    ~RecordingEditor() override
    {
        // Reads the base's parameters: fine only while the base still has them.
        if (mBase)
            mLog.push_back("deleted with " + std::to_string(mBase->ParamAt(2)->Value()));
    }
    void UpdateParameterDisplay(int index, double value, bool normalized) override
    {
        mLog.push_back("display " + std::to_string(index) + " " + std::to_string(value) + (normalized ? " n" : " p"));
    }
    void PrepareBackBuffer() override { mLog.push_back("prepare"); }

private:
    std::vector<std::string>& mLog;
    const IEffectBase* mBase;
};
}

TEST(ParameterFlow, EditorChangeInformsHostBeforeEngineWithMutexHeld)
{
    ProbedBase base;
    IEffectDriver driver(base, ApiKind::kAax);
    driver.EditorParams().SetFromEditor(0, 0.75);
    base.probe.Join();
    EXPECT_EQ(base.ParamAt(0)->Value(), 90.0);
    EXPECT_EQ(base.events, std::vector<std::string>({"send 0 0.750000", "changed 0"}));
    EXPECT_EQ(base.unlocked, std::vector<bool>({false, false}));
    EXPECT_TRUE(base.probe.Acquired()) << "released afterwards";
}

TEST(ParameterFlow, IgnoredChanges)
{
    RecordingBase base;
    IEffectDriver driver(base, ApiKind::kAax);
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    IEditorParams& face = driver.EditorParams();
    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        face.SetFromEditor(3, x);
        EXPECT_FALSE(driver.SetParameterNormalized(3, x));
        EXPECT_FALSE(driver.SetParameter(3, x));
    }
    for (int index : {-1, 6})
    {
        face.BeginEdit(index);
        face.SetFromEditor(index, 0.5);
        face.EndEdit(index);
        EXPECT_FALSE(driver.SetParameterNormalized(index, 0.5));
        EXPECT_FALSE(driver.SetParameter(index, 1.0));
    }
    EXPECT_EQ(base.ParamAt(3)->Value(), 0.0);
    EXPECT_TRUE(base.events.empty());
    EXPECT_TRUE(log.empty());
}

// A host change, by position or by plain value: set once, the engine told once,
// the editor shown the plain value once. A plain value outside the range is
// clamped into it.
TEST(ParameterFlow, HostChangeReachesEngineAndEditorOnce)
{
    RecordingBase base;
    IEffectDriver driver(base, ApiKind::kAax);
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    EXPECT_TRUE(driver.SetParameterNormalized(2, 0.5));
    EXPECT_EQ(base.ParamAt(2)->Value(), 45.5);
    EXPECT_TRUE(driver.SetParameter(0, 200.0));
    EXPECT_EQ(base.ParamAt(0)->Value(), 180.0);
    EXPECT_EQ(log, std::vector<std::string>({"display 2 45.500000 p", "display 0 180.000000 p"}));
    EXPECT_EQ(base.events, std::vector<std::string>({"changed 2", "changed 0"}));
    EXPECT_EQ(driver.EditorParams().Value(2), 45.5);
    char text[IParam::kTextBufferSize];
    std::string unit;
    driver.EditorParams().Format(3, text, true, &unit);
    EXPECT_STREQ(text, "0.0");
    EXPECT_EQ(unit, "dB");
}

namespace
{
// A host that echoes every edit back through its update path, at once (from
// inside the send, as some hosts do) or after the gesture.
struct EchoingSink : IHostSink
{
    void SendEdit(int index, double normalized) override
    {
        if (immediate)
            driver->SetParameterNormalized(index, normalized);
        else
            pending.push_back({index, normalized});
    }
    void Deliver()
    {
        for (const auto& [index, normalized] : pending)
            driver->SetParameterNormalized(index, normalized);
        pending.clear();
    }
    IEffectDriver* driver = nullptr;
    bool immediate = true;
    std::vector<std::pair<int, double>> pending;
};

// One parameter on a whole-number grid, 0..10, so a position can round.
struct SteppedBase : RecordingBase
{
    SteppedBase()
    {
        ParamAt(4)->SetKind(ParamKind::kInteger);
        ParamAt(4)->SetupDouble("Steps", "", "", 0, 0, 10, 1);
    }
};
}

// The echo of the editor's own edit is not applied again, whenever it comes;
// the control that made the edit is not told its own value back, unless
// rounding moved it; host automation afterwards still reaches the editor.
TEST(ParameterFlow, AnEditorEditIsAppliedOnceWhetherTheHostEchoesItAtOnceOrLater)
{
    for (const bool immediate : {true, false})
    {
        SCOPED_TRACE(immediate ? "echo inside the send" : "echo after the gesture");
        SteppedBase base;
        IEffectDriver driver(base, ApiKind::kAax);
        EchoingSink sink;
        sink.driver = &driver;
        sink.immediate = immediate;
        driver.SetHostSink(&sink);
        std::vector<std::string> log;
        base.AttachEditor(std::make_unique<RecordingEditor>(log));
        log.clear();
        IEditorParams& face = driver.EditorParams();

        face.BeginEdit(0);
        face.SetFromEditor(0, 0.75);
        face.SetFromEditor(0, 0.625);
        face.EndEdit(0);
        sink.Deliver();
        // Delivered late, the first echo is stale: applying it would move the
        // value back to 90 for a moment.
        EXPECT_EQ(base.Count("changed 0"), 2);
        EXPECT_EQ(base.ParamAt(0)->Value(), 45.0);
        EXPECT_TRUE(log.empty());

        base.events.clear();
        log.clear();
        sink.immediate = true;
        face.SetFromEditor(4, 0.33);
        EXPECT_EQ(base.ParamAt(4)->Value(), 3.0);
        EXPECT_EQ(base.Count("changed 4"), 1);
        EXPECT_EQ(log, std::vector<std::string>({"display 4 3.000000 p"})) << "rounded: the control is corrected once";

        log.clear();
        EXPECT_TRUE(driver.SetParameterNormalized(0, 0.25));
        EXPECT_EQ(log, std::vector<std::string>({"display 0 -90.000000 p"}));
        driver.SetHostSink(nullptr);
    }
}

TEST(ParameterFlow, AttachEditorShowsEveryPositionThenPrepares)
{
    RecordingBase base;
    base.ParamAt(0)->SetValue(90.0);
    std::vector<std::string> log;
    base.AttachEditor(nullptr);
    EXPECT_EQ(base.Editor(), nullptr);
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    EXPECT_EQ(log, std::vector<std::string>({"display 0 0.750000 n", "display 1 0.692308 n", "display 2 0.000000 n",
                                             "display 3 0.500000 n", "display 4 1.000000 n", "display 5 1.000000 n",
                                             "prepare"}));
}

// A host restoring its chunk: the engine hears every parameter, the host gets
// every position back, then the editor shows the plain values. A chunk the
// state rule refuses changes nothing.
TEST(ParameterFlow, LoadStateThroughTheDriver)
{
    RecordingBase source;
    source.ParamAt(0)->SetValue(-90.0);
    source.ParamAt(3)->SetValue(6.0);
    IEffectDriver sourceDriver(source, ApiKind::kAax);
    StateBuffer chunk;
    ASSERT_TRUE(sourceDriver.SaveState(chunk));

    RecordingBase base;
    IEffectDriver driver(base, ApiKind::kAax);
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    StateBuffer shortChunk;
    shortChunk.PutBytes(chunk.Data(), 7);
    EXPECT_FALSE(driver.LoadState(shortChunk).empty());
    EXPECT_TRUE(base.events.empty());
    EXPECT_FALSE(driver.StateEquals(chunk));

    EXPECT_EQ(driver.LoadState(chunk), "");
    EXPECT_EQ(base.events,
              std::vector<std::string>({"changed 0", "changed 1", "changed 2", "changed 3", "changed 4", "changed 5",
                                        "inform 0 0.250000", "inform 1 0.692308", "inform 2 0.000000",
                                        "inform 3 0.750000", "inform 4 1.000000", "inform 5 1.000000"}));
    EXPECT_EQ(log, std::vector<std::string>({"display 0 -90.000000 p", "display 1 0.000000 p", "display 2 1.000000 p",
                                             "display 3 6.000000 p", "display 4 1.000000 p", "display 5 1.000000 p"}));
    EXPECT_TRUE(driver.StateEquals(chunk));
}

TEST(ParameterFlow, EditorIsDeletedBeforeTheParameters)
{
    std::vector<std::string> log;
    {
        // The inner block destroys the base, and the editor it owns, while the log is still alive
        // to take the last entry.
        auto base = std::make_unique<RecordingBase>();
        base->ParamAt(2)->SetValue(7.0);
        base->AttachEditor(std::make_unique<RecordingEditor>(log, base.get()));
    }
    ASSERT_FALSE(log.empty());
    // Only the last entry matters, as attaching logged others before it. The value 7 shows that
    // parameter 2 still existed when the editor went.
    EXPECT_EQ(log.back(), "deleted with 7.000000");
}

namespace
{
// An adapter that wraps the instance: what the base would tell the host.
struct RecordingSink : IHostSink
{
    void BeginEdit(int index) override { events.push_back("begin " + std::to_string(index)); }
    void SendEdit(int index, double normalized) override
    {
        events.push_back("send " + std::to_string(index) + " " + std::to_string(normalized));
    }
    void EndEdit(int index) override { events.push_back("end " + std::to_string(index)); }
    void InformParamChange(int index, double) override { events.push_back("inform " + std::to_string(index)); }
    void LatencyChanged(int frames) override { events.push_back("latency " + std::to_string(frames)); }
    std::vector<std::string> events;
};

// Reports its latency from the prepare step, as the plug-in class does.
struct PreparingBase : IEffectBase
{
    PreparingBase() : IEffectBase(2, "1-2-0", 0, "P", "", "", 0, 0, 0, 64, false, ApiKind::kStandalone)
    {
        ParamAt(0)->SetupDouble("A", "", "", 0, 0, 1, 0.1);
        ParamAt(1)->SetupDouble("B", "", "", 0, 0, 1, 0.1);
    }
    // Runs as part of Prepare, when the block size is already known; the 256 used below is under
    // 1024 and gives 2048.
    void PrepareProcessing() override { ChangeLatency(BlockSize() < 1024 ? 2048 : 1024); }
};
}

TEST(ParameterFlow, AWrappingAdapterHearsTheHostOperationsThroughItsSink)
{
    PreparingBase base;
    RecordingSink sink;
    {
        IEffectDriver driver(base, ApiKind::kAax);
        driver.SetHostSink(&sink);
        driver.Prepare(48000.0, 256, 1, 2);
        IEditorParams& face = driver.EditorParams();
        face.BeginEdit(1);
        face.SetFromEditor(1, 0.25);
        face.EndEdit(1);
        StateBuffer state;
        ASSERT_TRUE(driver.SaveState(state));
        driver.LoadState(state);
        EXPECT_EQ(sink.events, std::vector<std::string>(
                                   {"latency 2048", "begin 1", "send 1 0.250000", "end 1", "inform 0", "inform 1"}));
    }
    sink.events.clear();
    IEffectDriver again(base, ApiKind::kAax);
    again.EditorParams().BeginEdit(0);
    EXPECT_TRUE(sink.events.empty()) << "the driver detached its sink";
}
