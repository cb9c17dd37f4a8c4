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
        mThread = std::thread([this, &mutex] {
            mutex.Lock();
            mAcquired = true;
            mutex.Unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool Started() const { return mThread.joinable(); }
    bool Acquired() const { return mAcquired; }
    void Join() { mThread.join(); }

private:
    std::thread mThread;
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

TEST(ParameterFlow, GuiChangeInformsHostBeforeEngineWithMutexHeld)
{
    ProbedBase base;
    base.SetParameterFromGUI(0, 0.75);
    base.probe.Join();
    EXPECT_EQ(base.ParamAt(0)->Value(), 90.0);
    EXPECT_EQ(base.events, std::vector<std::string>({"send 0 0.750000", "changed 0"}));
    EXPECT_EQ(base.unlocked, std::vector<bool>({false, false}));
    EXPECT_TRUE(base.probe.Acquired()) << "released afterwards";
}

TEST(ParameterFlow, IgnoredChanges)
{
    RecordingBase base;
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        base.SetParameterFromGUI(3, x);
        base.SetParameterFromHost(3, x);
    }
    for (int index : {-1, 5})
    {
        base.SetParameterFromGUI(index, 0.5);
        base.SetParameterFromHost(index, 0.5);
    }
    EXPECT_EQ(base.ParamAt(3)->Value(), 0.0);
    EXPECT_TRUE(base.events.empty());
    EXPECT_TRUE(log.empty());
}

TEST(ParameterFlow, HostChangeUpdatesEditorThenEngine)
{
    RecordingBase base;
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    base.SetParameterFromHost(2, 0.5);
    EXPECT_EQ(base.ParamAt(2)->Value(), 45.5);
    EXPECT_EQ(log, std::vector<std::string>({"display 2 0.500000 n"}));
    EXPECT_EQ(base.events, std::vector<std::string>({"changed 2"}));
    EXPECT_TRUE(base.Editor() != nullptr);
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
                                             "display 3 0.500000 n", "display 4 0.000000 n", "prepare"}));
}

// A host restoring its chunk: the engine hears every parameter, the host gets
// every position back, then the editor shows the plain values.
TEST(ParameterFlow, RestoreStateFromHost)
{
    RecordingBase source;
    source.ParamAt(0)->SetValue(-90.0);
    source.ParamAt(3)->SetValue(6.0);
    StateBuffer chunk;
    source.SaveState(chunk);

    RecordingBase base;
    std::vector<std::string> log;
    base.AttachEditor(std::make_unique<RecordingEditor>(log));
    log.clear();
    EXPECT_EQ(base.RestoreStateFromHost(chunk), 40);
    EXPECT_EQ(base.events, std::vector<std::string>({"changed 0", "changed 1", "changed 2", "changed 3", "changed 4",
                                                     "inform 0 0.250000", "inform 1 0.692308", "inform 2 0.000000",
                                                     "inform 3 0.750000", "inform 4 0.000000"}));
    EXPECT_EQ(log, std::vector<std::string>({"display 0 -90.000000 p", "display 1 0.000000 p", "display 2 1.000000 p",
                                             "display 3 6.000000 p", "display 4 0.000000 p"}));
}

TEST(ParameterFlow, EditorIsDeletedBeforeTheParameters)
{
    std::vector<std::string> log;
    {
        auto base = std::make_unique<RecordingBase>();
        base->ParamAt(2)->SetValue(7.0);
        base->AttachEditor(std::make_unique<RecordingEditor>(log, base.get()));
    }
    ASSERT_FALSE(log.empty());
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
    void ResizeEditor(int width, int height) override
    {
        events.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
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
        base.BeginHostEdit(1);
        base.SetParameterFromGUI(1, 0.25);
        base.EndHostEdit(1);
        StateBuffer state;
        ASSERT_TRUE(base.SaveState(state));
        base.RestoreStateFromHost(state);
        base.ResizeEditor(454, 448);
        EXPECT_EQ(sink.events, std::vector<std::string>({"latency 2048", "begin 1", "send 1 0.250000", "end 1",
                                                         "inform 0", "inform 1", "resize 454x448"}));
    }
    sink.events.clear();
    base.BeginHostEdit(0);
    EXPECT_TRUE(sink.events.empty()) << "the driver detached its sink";
}
