#pragma once

#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "description/CirraneDescription.h"
#include "tests/support/Signals.h"

class Lv2TestWorker;

// How a test host runs the plug-in's work: not at all (no worker feature),
// on a thread of its own, or inside schedule_work on the audio thread (as
// hosts do when rendering offline).
enum class Lv2WorkerMode
{
    kNone,
    kThread,
    kSynchronous
};

// What a test host offers a plug-in at instantiate.
class Lv2TestFeatures
{
public:
    // withMap false: no features at all, as some offline hosts do; with it
    // the log feature too. maxBlockLength 0: no options feature. worker: the
    // host's worker (needs the map).
    explicit Lv2TestFeatures(bool withMap = true, int maxBlockLength = 0, Lv2WorkerMode worker = Lv2WorkerMode::kNone);
    ~Lv2TestFeatures();
    Lv2TestFeatures(const Lv2TestFeatures&) = delete;
    Lv2TestFeatures& operator=(const Lv2TestFeatures&) = delete;

    const LV2_Feature* const* Features() const { return mList.data(); }
    LV2_URID_Map* Map() { return &mMap; }
    LV2_URID_Unmap* Unmap() { return &mUnmap; }
    LV2_URID Urid(const char* uri);
    // The URI of a URID this host handed out; empty when unknown.
    std::string Uri(LV2_URID urid) const;
    // Null without a worker.
    Lv2TestWorker* Worker() { return mWorker.get(); }

    // Messages the plug-in logged, one per call, as "<type URI>: <text>".
    // Read it once the plug-in's threads are idle, or through Logged().
    std::vector<std::string> logged;
    std::vector<std::string> Logged() const;

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid);
    static int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);

    // The plug-in maps and logs from its worker and loader threads too.
    mutable std::mutex mMutex;
    std::map<std::string, LV2_URID> mUrids;
    std::vector<const std::string*> mUris;  // by URID - 1, pointing into mUrids
    LV2_URID_Map mMap;
    LV2_URID_Unmap mUnmap;
    int32_t mMaxBlockLength = 0;
    std::vector<LV2_Options_Option> mOptions;
    LV2_Log_Log mLog;
    LV2_Feature mMapFeature;
    LV2_Feature mUnmapFeature;
    LV2_Feature mLogFeature;
    LV2_Feature mOptionsFeature;
    std::unique_ptr<Lv2TestWorker> mWorker;
    std::vector<const LV2_Feature*> mList;
};

// The host's side of work:schedule. Requests and responses go through
// queues of fixed slots, so the audio thread's side (schedule_work and the
// delivery of responses) allocates nothing.
class Lv2TestWorker
{
public:
    static constexpr uint32_t kMaxMessageBytes = 8192;
    static constexpr int kSlots = 32;

    explicit Lv2TestWorker(Lv2WorkerMode mode);
    ~Lv2TestWorker();
    Lv2TestWorker(const Lv2TestWorker&) = delete;
    Lv2TestWorker& operator=(const Lv2TestWorker&) = delete;

    const LV2_Feature* Feature() const { return &mFeature; }
    Lv2WorkerMode Mode() const { return mMode; }
    // After instantiate: the instance whose work() and work_response() are
    // called. Detach (before cleanup) waits for a work() under way and drops
    // what still waits.
    void Attach(const LV2_Worker_Interface* iface, LV2_Handle handle);
    void Detach();

    // Audio thread, around each run: the responses queued so far, then end_run.
    void DeliverResponses();

    // Test thread. While held, requests wait in the queue: a test can count
    // what the audio thread allocates apart from what the worker does.
    void Hold(bool held);
    // Waits until no request waits or runs (a held worker must be let go first).
    void WaitIdle();
    // schedule_work calls taken so far.
    int Scheduled() const;
    // The next count schedule_work calls are refused with LV2_WORKER_ERR_NO_SPACE.
    void RefuseNext(int count);
    // Requests work() has been called with, as strings of their bytes.
    std::vector<std::string> Worked() const;

private:
    struct Slot
    {
        uint32_t size = 0;
        uint8_t bytes[kMaxMessageBytes] = {};
    };
    // A fixed ring of slots; the caller holds mMutex.
    struct Queue
    {
        std::vector<Slot> slots = std::vector<Slot>(kSlots);
        int head = 0, count = 0;
        bool Push(uint32_t size, const void* data);
        bool Pop(Slot& out);
    };

    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    void Work(const Slot& request);
    void Loop();

    Lv2WorkerMode mMode;
    LV2_Worker_Schedule mSchedule;
    LV2_Feature mFeature;
    const LV2_Worker_Interface* mIface = nullptr;
    LV2_Handle mHandle = nullptr;

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    Queue mRequests, mResponses;
    Slot mDelivering;  // the audio thread's copy of one response
    bool mHeld = false, mBusy = false, mStop = false;
    int mScheduled = 0, mRefuse = 0;
    std::vector<std::string> mWorked;
    std::thread mThread;  // kThread only; last, so it starts once the rest exists
};

// A state as a host keeps it, saved and restored through the plug-in's
// state interface, with the path features: abstract paths are relative to a
// session folder when the file lies inside it, else absolute; every path
// handed to the plug-in is counted, and so is every one it gives back
// through freePath. Keys and types are kept as URIs, so that a state saved
// from one instance restores into another with a map of its own.
class Lv2TestState
{
public:
    struct Value
    {
        std::string type;  // URI
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
    };

    explicit Lv2TestState(std::string sessionFolder);

    // features: those the instance was made with (its map). withPathFeatures
    // false: neither mapPath, makePath nor freePath.
    LV2_State_Status Save(const LV2_Descriptor* descriptor, LV2_Handle handle, Lv2TestFeatures& features,
                          bool withPathFeatures = true);
    LV2_State_Status Restore(const LV2_Descriptor* descriptor, LV2_Handle handle, Lv2TestFeatures& features,
                             bool withPathFeatures = true);
    // The stored value of key as a string (without its terminator); empty when none.
    std::string Text(const std::string& key) const;

    std::map<std::string, Value> values;  // by key URI
    int pathsGiven = 0;                   // strings abstract_path, absolute_path and make_path returned
    int pathsFreed = 0;                   // of those, freed through free_path

private:
    const LV2_Feature* const* PathFeatures(bool with);
    static LV2_State_Status Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                                  uint32_t flags);
    static const void* Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags);
    static char* AbstractPath(LV2_State_Map_Path_Handle handle, const char* absolute);
    static char* AbsolutePath(LV2_State_Map_Path_Handle handle, const char* abstract);
    static char* MakePath(LV2_State_Make_Path_Handle handle, const char* path);
    static void FreePath(LV2_State_Free_Path_Handle handle, char* path);

    Lv2TestFeatures* mFeatures = nullptr;  // during a call
    std::string mSession;
    LV2_State_Map_Path mMapPath;
    LV2_State_Make_Path mMakePath;
    LV2_State_Free_Path mFreePath;
    LV2_Feature mMapPathFeature, mMakePathFeature, mFreePathFeature;
    std::vector<const LV2_Feature*> mWith, mWithout;
};

// One patch:Set the plug-in wrote to its notify port.
struct Lv2PatchSet
{
    std::string property;  // URI
    std::string type;      // the value's type URI
    std::string value;     // a string value's text
};

// The atom sequence a host puts on the plug-in's control port for one run:
// transport positions and patch messages.
class TransportEvents
{
public:
    explicit TransportEvents(Lv2TestFeatures& features);
    void Clear();
    // A time:Position at frame offset `at` within the next run. framePosition < 0: no time:frame.
    void AddPosition(int64_t at, float speed, int64_t framePosition = -1);
    // Another object type, which the plug-in must ignore.
    void AddOther(int64_t at);
    // A patch:Set of property (a URI) to a string value of the given type (atom:Path by default).
    void AddPatchSet(int64_t at, const std::string& property, const std::string& value, const char* type = nullptr);
    // A patch:Get, of one property or (empty) of all.
    void AddPatchGet(int64_t at, const std::string& property = {});
    LV2_Atom_Sequence* Sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(mBuffer.data()); }
    Lv2TestFeatures& Features() { return mFeatures; }

private:
    void Begin();

    Lv2TestFeatures& mFeatures;
    LV2_Atom_Forge mForge;
    LV2_Atom_Forge_Frame mFrame;
    std::vector<uint8_t> mBuffer;
    LV2_URID mPosition, mSpeed, mFrameKey, mOther;
    bool mOpen = false;
};

// One instance as a host drives it, whichever way it was instantiated. The
// control values are the host's port memory: change them between runs.
class Lv2Driver
{
public:
    // Bytes of the notify port's buffer.
    static constexpr uint32_t kNotifyBytes = 16384;

    Lv2Driver(const LV2_Descriptor* descriptor, LV2_Handle handle, int inputs, TransportEvents* events);
    ~Lv2Driver();

    // The parameter ports start at the bundle's defaults, as a host's do.
    float azimuth = 0.0f, elevation = 0.0f, sourceWidth = 1.0f, gain = 0.0f;
    // As an LV2 host sets them: the ports' defaults (Quality: Classic, which
    // sessions of the first versions play).
    float quality = static_cast<float>(kCirraneParams[CirraneParam::kQuality].lv2Default);
    float diffuseEq = static_cast<float>(kCirraneParams[CirraneParam::kDiffuseEq].lv2Default);
    float enabled = 1.0f;
    float latency = -1.0f;

    // The port memory of user parameter index (the description's order); null out of range.
    float* Param(int index);

    void Activate();
    void Deactivate();
    // The host's worker for this instance (the features' own); detached when the driver goes.
    void AttachWorker(Lv2TestWorker* worker);
    // Audio ports point at the given buffers for this run; null leaves a port unconnected.
    void Run(const float* const* in, float* const* out, uint32_t frames);
    // Runs all of `input` (one vector per input channel) followed by `tail`
    // zeros, in runs cycling through `runs`. Returns the two output channels.
    std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& input, const std::vector<int>& runs,
                                           int tail, bool inPlace = false);
    // Called before each run of Render with the frame it starts at.
    void (*beforeRun)(Lv2Driver& driver, int64_t frame, void* context) = nullptr;
    void* beforeRunContext = nullptr;

    // The patch:Sets the notify port carried, in order, since the driver was
    // made (needs events, for the map). recordNotify false: not collected
    // (collecting allocates); Notified() reads the last run's port then.
    std::vector<Lv2PatchSet> notified;
    bool recordNotify = true;
    std::vector<Lv2PatchSet> Notified() const;
    // The last of notified for property (a URI); empty when none came.
    Lv2PatchSet LastNotified(const std::string& property) const;

private:
    const LV2_Descriptor* mDescriptor;
    LV2_Handle mHandle;
    int mInputs;
    TransportEvents* mEvents;
    Lv2TestWorker* mWorker = nullptr;
    std::vector<uint64_t> mNotify;  // 8-byte aligned, kNotifyBytes
    bool mActive = false;
};
