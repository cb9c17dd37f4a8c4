// The HRTF file through the adapter, in-process over the stand-in plug-in
// (TestDelayPlugin keeps the file contract without loading anything): the
// patch:Set on the control port reaches the plug-in through the host's worker
// or the instance's loader thread, the notify port tells the outcome and
// answers patch:Get, and the state carries the path through the host's map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>

#include "description/CirraneDescription.h"
#include "tests/host/lv2/Lv2TestSupport.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/host/lv2/TestDelayPlugin.h"
#include "tests/support/AllocationCounter.h"

// Follows a chosen HRTF path through the adapter. Choose queues a patch:Set and calls Run, which
// passes the path to the host's worker or, without one, to the instance's loader thread; Finish
// waits for that load and runs again, and this second run writes path, status and message to the
// notify port, where LastTold reads them. The thread that runs the test plays the audio thread, so
// comparing thread ids shows where a load took place. Restoring a state takes a shorter way: it
// loads on the calling thread, and one run then tells the result.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace
{

constexpr double kRate = 48000.0;
const std::string kFile = CIRRANE_LV2_URI_PREFIX "hrtfFile";
const std::string kStatus = CIRRANE_LV2_URI_PREFIX "hrtfStatus";
const std::string kMessage = CIRRANE_LV2_URI_PREFIX "hrtfMessage";

// One instance of the mono (inputs 1) or stereo plug-in with the host's worker as chosen.
struct FileInstance
{
    explicit FileInstance(Lv2WorkerMode worker, int inputs = 1) : features(true, 0, worker), events(features)
    {
        descriptor = lv2_descriptor(inputs == 1 ? 0 : 1);
        handle = descriptor->instantiate(descriptor, kRate, "/nonexistent/bundle/", features.Features());
        plugin = TestDelayPlugin::Last();
        driver = std::make_unique<Lv2Driver>(descriptor, handle, inputs, &events);
        // Worker() is null with kNone, and the instance is then left to its own loader thread.
        driver->AttachWorker(features.Worker());
        driver->Activate();
        // Two channels even for a mono instance, since Run takes pointers to both.
        in.assign(2, std::vector<float>(256, 0.0f));
        out.assign(2, std::vector<float>(256, 0.0f));
    }
    ~FileInstance()
    {
        // The driver uses the handle, so it is destroyed before cleanup ends it.
        driver.reset();
        descriptor->cleanup(handle);
    }

    // frames may be at most 256, the length of the buffers.
    void Run(uint32_t frames = 256)
    {
        const float* ins[] = {in[0].data(), in[1].data()};
        float* outs[] = {out[0].data(), out[1].data()};
        driver->Run(ins, outs, frames);
    }
    // Waits for the load a run handed over (on the worker or the loader
    // thread), then runs once more, which tells its outcome.
    void Finish()
    {
        // A synchronous worker has already done its work inside the run before; without a worker
        // the plug-in's busy flag is polled. The polling has no time limit, so a load that is held
        // has to be released before this is called.
        if (Lv2TestWorker* worker = features.Worker())
            worker->WaitIdle();
        else
            while (plugin->FileLoadBusy())
                std::this_thread::yield();
        Run();
    }
    void Choose(const std::string& path)
    {
        events.AddPatchSet(0, kFile, path);
        Run();
        Finish();
    }

    Lv2TestFeatures features;
    TransportEvents events;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    TestDelayPlugin* plugin = nullptr;
    std::unique_ptr<Lv2Driver> driver;
    std::vector<std::vector<float>> in, out;
};

// What the notify port told last: path, status and message, as patch:Sets.
struct Told
{
    // An empty path stands for the shipped set, an empty message for no problem.
    std::string path, status, message;
    bool operator==(const Told&) const = default;
};

// EXPECT and not ASSERT, because googletest's fatal assertions can only be used in functions that
// return void.
Told LastTold(const Lv2Driver& driver)
{
    EXPECT_EQ(driver.LastNotified(kFile).type, LV2_ATOM__Path);
    EXPECT_EQ(driver.LastNotified(kStatus).type, LV2_ATOM__String);
    EXPECT_EQ(driver.LastNotified(kMessage).type, LV2_ATOM__String);
    return {driver.LastNotified(kFile).value, driver.LastNotified(kStatus).value, driver.LastNotified(kMessage).value};
}

// Lets googletest print the three texts when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Told& t)
{
    return os << "{" << t.path << " | " << t.status << " | " << t.message << "}";
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << content << "\n";
}

struct WorkerCase
{
    // Becomes the end of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    Lv2WorkerMode worker;
    int inputs;
};

class Lv2FileChoice : public testing::TestWithParam<WorkerCase>
{
};

// The host's worker thread, a worker inside schedule_work, and (no worker)
// the instance's own loader thread; the notify port after the mono and the
// stereo inputs.
TEST_P(Lv2FileChoice, APatchSetLoadsOffTheRunAndTheNotifyPortTellsTheOutcome)
{
    const WorkerCase c = GetParam();
    ScratchDir dir("lv2-file-choice");
    const std::string path = dir / "sets/listener.sofa";
    WriteFile(path, "set");
    FileInstance inst(c.worker, c.inputs);
    inst.Choose(path);

    const std::vector<TestDelayPlugin::FileCall> calls = inst.plugin->FileCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, path);
    // The synchronous worker does the job before schedule_work returns, so that load runs on the
    // test's own thread. The other two modes must use another thread.
    if (c.worker == Lv2WorkerMode::kSynchronous)
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id()) << "this host works inside schedule_work";
    else
        EXPECT_NE(calls[0].thread, std::this_thread::get_id()) << "loaded off the audio thread";
    EXPECT_EQ(LastTold(*inst.driver), (Told{path, "listener.sofa", ""}));
    // Path, status and message once each, although Choose made two runs.
    EXPECT_EQ(inst.driver->notified.size(), 3u) << "told once";
    if (c.worker == Lv2WorkerMode::kThread)
    {
        EXPECT_EQ(inst.features.Worker()->Worked().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2FileChoice,
                         testing::Values(WorkerCase{"WorkerThread", Lv2WorkerMode::kThread, 1},
                                         WorkerCase{"WorkerThreadStereo", Lv2WorkerMode::kThread, 2},
                                         WorkerCase{"SynchronousWorker", Lv2WorkerMode::kSynchronous, 1},
                                         WorkerCase{"NoWorker", Lv2WorkerMode::kNone, 1},
                                         WorkerCase{"NoWorkerStereo", Lv2WorkerMode::kNone, 2}),
                         [](const testing::TestParamInfo<WorkerCase>& info) { return info.param.name; });

// What a choice leaves: the file told as chosen, the set in use, the message (also logged).
struct OutcomeCase
{
    const char* name;
    const char* content;  // null: the file does not exist
    bool staysChosen;     // a refused file leaves the earlier choice (here none)
    const char* status;
    const char* message;
};

class Lv2FileOutcome : public testing::TestWithParam<OutcomeCase>
{
};

TEST_P(Lv2FileOutcome, IsToldOnTheNotifyPortAndProblemsGoToTheHostsLog)
{
    const OutcomeCase c = GetParam();
    ScratchDir dir("lv2-file-outcome");
    const std::string path = dir / "listener.sofa";
    if (c.content != nullptr)
        WriteFile(path, c.content);
    FileInstance inst(Lv2WorkerMode::kThread);
    inst.Choose(path);

    // A refused file is dropped and the path told is empty, while a missing one stays chosen
    // although the shipped set plays, so that the session keeps it.
    EXPECT_EQ(LastTold(*inst.driver), (Told{c.staysChosen ? path : "", c.status, c.message}));
    const std::vector<std::string> logged = inst.features.Logged();
    if (c.message[0] == '\0')
    {
        // front() is evaluated only when the check fails, so it is not reached with an empty list.
        EXPECT_TRUE(logged.empty()) << logged.front();
    }
    else
    {
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0], std::string(LV2_LOG__Warning) + ": " + kCirraneEffectName + ": " + c.message + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Lv2FileOutcome,
                         testing::Values(OutcomeCase{"Found", "set", true, "listener.sofa", ""},
                                         OutcomeCase{"Refused", "refuse", false, TestDelayPlugin::kShippedName,
                                                     "listener.sofa: refused"},
                                         OutcomeCase{"Missing", nullptr, true, TestDelayPlugin::kShippedName,
                                                     "HRTF file not found: listener.sofa"}),
                         [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST(Lv2FilePatchGet, AnswersWithTheFileThatPlaysOnlyWhenAskedForOneOfItsProperties)
{
    FileInstance inst(Lv2WorkerMode::kThread);
    inst.Run();
    EXPECT_TRUE(inst.driver->notified.empty()) << "nothing told unasked";

    inst.events.AddPatchGet(0);
    inst.Run();
    EXPECT_EQ(LastTold(*inst.driver), (Told{"", TestDelayPlugin::kShippedName, ""})) << "the shipped set: no path";

    for (const std::string& property : {kFile, kStatus, kMessage})
    {
        // The list collects over several runs, so it is emptied before each question. Asking for
        // any one of the properties brings all three.
        inst.driver->notified.clear();
        inst.events.AddPatchGet(0, property);
        inst.Run();
        EXPECT_EQ(inst.driver->notified.size(), 3u) << property;
    }
    inst.driver->notified.clear();
    inst.events.AddPatchGet(0, "urn:cirrane-test:another-property");
    inst.events.AddPatchSet(10, "urn:cirrane-test:another-property", "/tmp/x");
    inst.Run();
    // A second run, because it would tell the outcome of a load that the first had started by
    // mistake.
    inst.Run();
    EXPECT_TRUE(inst.driver->notified.empty());
    EXPECT_TRUE(inst.plugin->FileCalls().empty());
}

// A host whose worker queue is full (or a loader that is being read) is asked
// again next run; of choices that wait, only the newest is loaded.
TEST(Lv2FileRequests, ARefusedScheduleIsTriedAgainAndOnlyTheNewestWaitingChoiceLoads)
{
    FileInstance inst(Lv2WorkerMode::kThread);
    Lv2TestWorker& worker = *inst.features.Worker();
    // Two refusals cover the first two runs, so the third is the first that can schedule;
    // Scheduled() leaves refused attempts out. Both choices arrive in the first run, at frames 0
    // and 1, and the later one replaces the earlier while it waits.
    worker.RefuseNext(2);
    inst.events.AddPatchSet(0, kFile, "/first.sofa");
    inst.events.AddPatchSet(1, kFile, "/second.sofa");
    inst.Run();
    EXPECT_EQ(worker.Scheduled(), 0);
    inst.Run();
    EXPECT_EQ(worker.Scheduled(), 0);
    inst.Run();
    EXPECT_EQ(worker.Scheduled(), 1);
    inst.Finish();
    const auto calls = inst.plugin->FileCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/second.sofa");
    EXPECT_EQ(inst.driver->LastNotified(kFile).value, "/second.sofa");
}

// ---- State --------------------------------------------------------------------

class Lv2FileState : public testing::Test
{
protected:
    // The directory handed to the state as the session's own. mElsewhere lies outside it and
    // provides a path that is not stored relative to the session.
    ScratchDir mSession{"lv2-file-session"};
    ScratchDir mElsewhere{"lv2-file-elsewhere"};
};

TEST_F(Lv2FileState, SavesThePathThroughTheHostsMapAndRestoresItIntoAnotherInstance)
{
    struct Case
    {
        std::string file;
        bool pathFeatures;
        // Text expected in the state. With the path features a file in the session directory is
        // stored relative to it, here as sets/listener.sofa; a file elsewhere keeps its full path.
        std::string stored;
        // Portable only when the host mapped the path, even where the mapping left it absolute.
        uint32_t flags;
    };
    const Case cases[] = {
        {mSession / "sets/listener.sofa", true, "sets/listener.sofa", LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE},
        {mElsewhere / "listener.sofa", true, mElsewhere / "listener.sofa", LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE},
        {mSession / "sets/listener.sofa", false, mSession / "sets/listener.sofa", LV2_STATE_IS_POD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file + (c.pathFeatures ? " with" : " without") + " the path features");
        WriteFile(c.file, "set");
        Lv2TestState state(mSession.Path());
        {
            // This instance is gone before the next is made, so the file the restored one loads
            // can only have come through the state.
            FileInstance saved(Lv2WorkerMode::kThread);
            saved.Choose(c.file);
            ASSERT_EQ(state.Save(saved.descriptor, saved.handle, saved.features, c.pathFeatures), LV2_STATE_SUCCESS);
        }
        ASSERT_EQ(state.values.size(), 1u) << "the path only: the parameters are the host's ports";
        const Lv2TestState::Value& value = state.values.begin()->second;
        EXPECT_EQ(state.values.begin()->first, kFile);
        EXPECT_EQ(value.type, LV2_ATOM__Path);
        EXPECT_EQ(value.flags, c.flags);
        EXPECT_EQ(state.Text(kFile), c.stored);
        // The stored size includes the final zero byte, so a reader can take the bytes as a C
        // string.
        EXPECT_EQ(value.bytes.back(), 0) << "terminated";

        FileInstance restored(Lv2WorkerMode::kThread);
        ASSERT_EQ(state.Restore(restored.descriptor, restored.handle, restored.features, c.pathFeatures),
                  LV2_STATE_SUCCESS);
        const auto calls = restored.plugin->FileCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].path, c.file);
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id()) << "restore loads at once";
        restored.Run();
        EXPECT_EQ(LastTold(*restored.driver), (Told{c.file, "listener.sofa", ""})) << "the restore is told";
        EXPECT_EQ(state.pathsFreed, state.pathsGiven) << "every path the host made is freed through freePath";
        // One path made while saving and one while restoring give 2; without the features the host
        // makes none.
        EXPECT_EQ(state.pathsGiven, c.pathFeatures ? 2 : 0);
    }
}

TEST_F(Lv2FileState, NothingChosenSavesNothingAndAStateWithoutAFileKeepsTheOneThatPlays)
{
    Lv2TestState empty(mSession.Path());
    FileInstance inst(Lv2WorkerMode::kThread);
    ASSERT_EQ(empty.Save(inst.descriptor, inst.handle, inst.features), LV2_STATE_SUCCESS);
    EXPECT_TRUE(empty.values.empty());

    const std::string file = mSession / "listener.sofa";
    WriteFile(file, "set");
    inst.Choose(file);
    // A factory preset holds port values only.
    ASSERT_EQ(empty.Restore(inst.descriptor, inst.handle, inst.features), LV2_STATE_SUCCESS);
    // Still the one call from Choose: a state without the key neither loads the file again nor
    // goes back to the shipped set.
    EXPECT_EQ(inst.plugin->FileCalls().size(), 1u);
    EXPECT_EQ(inst.plugin->ChosenFile().path, file);
}

TEST_F(Lv2FileState, AFileGoneSinceTheSavePlaysTheShippedSetIsLoggedAndIsSavedAgain)
{
    const std::string file = mSession / "sets/listener.sofa";
    WriteFile(file, "set");
    Lv2TestState state(mSession.Path());
    {
        FileInstance saved(Lv2WorkerMode::kThread);
        saved.Choose(file);
        ASSERT_EQ(state.Save(saved.descriptor, saved.handle, saved.features), LV2_STATE_SUCCESS);
    }
    // Removed between save and restore, so the stored path is well formed but leads nowhere.
    std::filesystem::remove(file);

    FileInstance restored(Lv2WorkerMode::kThread);
    ASSERT_EQ(state.Restore(restored.descriptor, restored.handle, restored.features), LV2_STATE_SUCCESS);
    restored.Run();
    EXPECT_EQ(LastTold(*restored.driver),
              (Told{file, TestDelayPlugin::kShippedName, "HRTF file not found: listener.sofa"}));
    const std::vector<std::string> logged = restored.features.Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0],
              std::string(LV2_LOG__Warning) + ": " + kCirraneEffectName + ": HRTF file not found: listener.sofa\n");

    // A fresh state, so the path found in it can only come from the restored instance and not from
    // the first save.
    Lv2TestState again(mSession.Path());
    ASSERT_EQ(again.Save(restored.descriptor, restored.handle, restored.features), LV2_STATE_SUCCESS);
    EXPECT_EQ(again.Text(kFile), "sets/listener.sofa") << "the missing file stays in the session";
}

TEST_F(Lv2FileState, AStoredValueOfAnotherTypeIsRefused)
{
    Lv2TestState state(mSession.Path());
    // The key is right and only the type is wrong: an Int of four bytes. Restore has to refuse it
    // before any load starts.
    state.values[kFile] = {LV2_ATOM__Int, {1, 0, 0, 0}, LV2_STATE_IS_POD};
    FileInstance inst(Lv2WorkerMode::kThread);
    EXPECT_EQ(state.Restore(inst.descriptor, inst.handle, inst.features), LV2_STATE_ERR_BAD_TYPE);
    EXPECT_TRUE(inst.plugin->FileCalls().empty());
}

// The audio thread's side of a choice, its answer to patch:Get and the
// delivery of the worker's response allocate nothing. The host's worker, and
// the load at its start, are held while the runs are counted, so that the
// worker's or the loader thread's own allocations are not (the paths are
// short enough for the loader thread to copy without allocating on its way
// to the load).
TEST(Lv2FileRealtime, PatchMessagesAndTheirAnswersAllocateNothingOnTheAudioThread)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    for (Lv2WorkerMode mode : {Lv2WorkerMode::kThread, Lv2WorkerMode::kNone})
    {
        FileInstance inst(mode);
        // Recording would add the driver's own allocations to the counted runs; Notified() reads
        // the output once counting is over.
        inst.driver->recordNotify = false;
        inst.Run();
        long allocations = 0;
        for (int k = 0; k < 6; ++k)
        {
            const std::string path = "/s" + std::to_string(k) + ".sofa";
            inst.events.AddPatchSet(3, kFile, path);
            // Asked in the same run as the Set, four frames later, so the answer is given while
            // the choice is still waiting to load.
            inst.events.AddPatchGet(7);
            Lv2TestWorker* worker = inst.features.Worker();
            if (worker != nullptr)
                worker->Hold(true);
            // This hold is static and not tied to one instance, so each round has to lift it again
            // or later loads would stay blocked.
            TestDelayPlugin::HoldFileLoads(true);
            AllocationCounter::Arm();
            inst.Run();
            allocations += AllocationCounter::Disarm();
            // Both holds are lifted before the wait, which could not end otherwise. The wait in
            // turn comes before the next Arm, so that the load's allocations are not counted.
            TestDelayPlugin::HoldFileLoads(false);
            if (worker != nullptr)
            {
                worker->Hold(false);
                worker->WaitIdle();
            }
            else
                while (inst.plugin->FileLoadBusy())
                    std::this_thread::yield();
            // This run takes in the finished load and tells its outcome, the second half of the
            // way that must not allocate.
            AllocationCounter::Arm();
            inst.Run();
            allocations += AllocationCounter::Disarm();
            const std::vector<Lv2PatchSet> told = inst.driver->Notified();
            ASSERT_EQ(told.size(), 3u);
            EXPECT_EQ(told[0].value, path);
        }
        EXPECT_EQ(allocations, 0) << (mode == Lv2WorkerMode::kThread ? "worker" : "loader thread");
    }
}

}  // namespace
