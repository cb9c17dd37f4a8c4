/*
 * Plays the LV2 host in tests: it supplies a plug-in with features, a worker, saved state and
 * event input, then runs it and collects what it writes back. Lv2TestFeatures owns the URI table
 * on which the state, event and driver classes rely. Lv2Driver wires the ports, and Render cuts
 * audio into runs that each pass through Run, with worker responses delivered on both sides of the
 * plug-in's own run call. Requests and responses cross threads through two fixed-size queues under
 * one mutex, which is released before plug-in code is called. A worker has to be attached before
 * it can do any work and detached before the instance goes away.
 */
#include "tests/host/lv2/Lv2TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include "description/CirraneDescription.h"

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#endif
#endif

// Builds the null-terminated feature list that is handed to the plug-in. Without withMap the list
// holds only the terminator, because the log, options and worker features are added only together
// with the map. The C structs store this and the addresses of members, so the object has to stay
// where it was built.
Lv2TestFeatures::Lv2TestFeatures(bool withMap, int maxBlockLength, Lv2WorkerMode worker)
{
    mMap.handle = this;
    mMap.map = &MapUri;
    mUnmap.handle = this;
    mUnmap.unmap = &UnmapUri;
    mMapFeature = {LV2_URID__map, &mMap};
    mUnmapFeature = {LV2_URID__unmap, &mUnmap};
    mLog = {this, &LogPrintf, &LogVprintf};
    mLogFeature = {LV2_LOG__log, &mLog};
    if (withMap)
    {
        mList.push_back(&mMapFeature);
        mList.push_back(&mUnmapFeature);
        mList.push_back(&mLogFeature);
    }
    // A block length of zero or less leaves the options feature out altogether, so a test can also
    // present a host that announces no maximum.
    if (withMap && maxBlockLength > 0)
    {
        mMaxBlockLength = maxBlockLength;
        mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                            Urid(LV2_ATOM__Int), &mMaxBlockLength});
        // The all-zero entry ends the option array. The array's address is taken only after this
        // push, since growing the vector could move it.
        mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        mOptionsFeature = {LV2_OPTIONS__options, mOptions.data()};
        mList.push_back(&mOptionsFeature);
    }
    if (withMap && worker != Lv2WorkerMode::kNone)
    {
        mWorker = std::make_unique<Lv2TestWorker>(worker);
        mList.push_back(mWorker->Feature());
    }
    mList.push_back(nullptr);
}

Lv2TestFeatures::~Lv2TestFeatures() = default;

// Hands out numbers from 1 upwards in order of first use, keeping 0 free as the LV2 value for no
// URID. The first URI gets 1, the next new one 2, and asking for the first again still returns 1.
LV2_URID Lv2TestFeatures::Urid(const char* uri)
{
    std::lock_guard lock(mMutex);
    auto [it, added] = mUrids.emplace(uri, static_cast<LV2_URID>(mUrids.size() + 1));
    // mUris holds pointers to the map's own keys, placed so that URID n sits at index n - 1. This
    // needs a map whose keys stay put while it grows, and entries that are not erased.
    if (added)
        mUris.push_back(&it->first);
    return it->second;
}

std::string Lv2TestFeatures::Uri(LV2_URID urid) const
{
    std::lock_guard lock(mMutex);
    return urid >= 1 && urid <= mUris.size() ? *mUris[urid - 1] : std::string();
}

std::vector<std::string> Lv2TestFeatures::Logged() const
{
    std::lock_guard lock(mMutex);
    return logged;
}

LV2_URID Lv2TestFeatures::MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2TestFeatures*>(handle)->Urid(uri);
}

// Returns a pointer into the stored key, so the text remains valid after the lock is released.
// Zero and numbers not yet handed out give null.
const char* Lv2TestFeatures::UnmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    auto* self = static_cast<Lv2TestFeatures*>(handle);
    std::lock_guard lock(self->mMutex);
    return urid >= 1 && urid <= self->mUris.size() ? self->mUris[urid - 1]->c_str() : nullptr;
}

int Lv2TestFeatures::LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = LogVprintf(handle, type, format, args);
    va_end(args);
    return n;
}

// Stores each message as its type URI, a colon and the text, for Logged to return. Text beyond
// 1023 characters is cut, while the returned count is still the full length that vsnprintf
// reports.
int Lv2TestFeatures::LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
{
    auto* self = static_cast<Lv2TestFeatures*>(handle);
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    // Uri takes mMutex itself, so it has to finish before the lock below is taken.
    const std::string typeUri = self->Uri(type);
    std::lock_guard lock(self->mMutex);
    self->logged.push_back(typeUri + ": " + text);
    return n;
}

// ---- The worker ---------------------------------------------------------------

namespace
{
// The host's own locks and wake-ups on the audio thread: a real host uses a
// lock-free ring there; this one's lock is held for a copy of one slot.
#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define CIRRANE_TEST_HOST_REALTIME_SANITIZER 1
#endif
#endif
#ifdef CIRRANE_TEST_HOST_REALTIME_SANITIZER
using HostSide = __rtsan::ScopedDisabler;
#else
struct HostSide
{
};
#endif
}  // namespace

// Appends to a ring without allocating. It refuses when all slots are taken or the message is too
// large, leaving the queue unchanged. The queue has no lock of its own, so callers hold the
// worker's mutex.
bool Lv2TestWorker::Queue::Push(uint32_t size, const void* data)
{
    if (count == kSlots || size > kMaxMessageBytes)
        return false;
    // The write position follows from head and count: with head at the last slot and one message
    // queued, the next one goes to slot 0.
    Slot& slot = slots[static_cast<size_t>((head + count) % kSlots)];
    slot.size = size;
    if (size > 0)
        std::memcpy(slot.bytes, data, size);
    ++count;
    return true;
}

// Copies the oldest message out, so its slot can be reused as soon as the lock is dropped. Only
// the first out.size bytes are written; whatever lies beyond them is left from earlier use.
bool Lv2TestWorker::Queue::Pop(Slot& out)
{
    if (count == 0)
        return false;
    const Slot& slot = slots[static_cast<size_t>(head)];
    out.size = slot.size;
    std::memcpy(out.bytes, slot.bytes, slot.size);
    head = (head + 1) % kSlots;
    --count;
    return true;
}

Lv2TestWorker::Lv2TestWorker(Lv2WorkerMode mode) : mMode(mode)
{
    mSchedule = {this, &Schedule};
    mFeature = {LV2_WORKER__schedule, &mSchedule};
    // The thread starts last, once the members that Loop reads are ready. The other modes have no
    // thread, and their work is not taken from the request queue.
    if (mMode == Lv2WorkerMode::kThread)
        mThread = std::thread([this] { Loop(); });
}

// Stops the thread and waits for it. A work call in progress is allowed to finish, but requests
// still queued are dropped, because Loop looks at mStop before it takes another.
Lv2TestWorker::~Lv2TestWorker()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void Lv2TestWorker::Attach(const LV2_Worker_Interface* iface, LV2_Handle handle)
{
    std::lock_guard lock(mMutex);
    mIface = iface;
    mHandle = handle;
}

// Cuts the link to the plug-in instance. When this returns, the thread is not inside the plug-in
// and no old message is left to reach a later instance.
void Lv2TestWorker::Detach()
{
    std::unique_lock lock(mMutex);
    // mBusy covers the time in which Loop runs plug-in code without the lock, so holding the mutex
    // alone would not show that the handle is out of use.
    mWake.wait(lock, [this] { return !mBusy; });
    mIface = nullptr;
    mHandle = nullptr;
    // Setting count to zero empties a ring; head may stay where it is, since positions are counted
    // from it.
    mRequests.count = 0;
    mResponses.count = 0;
}

// Called by the plug-in during its run to ask for work. Synchronous mode performs the work before
// returning, while the other path queues a copy and wakes the thread. Only accepted requests are
// counted: after RefuseNext(2), two calls report no space and the third is the first to raise
// mScheduled.
LV2_Worker_Status Lv2TestWorker::Schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2TestWorker*>(handle);
    // Lives until the function returns, so in synchronous mode the plug-in's work function is
    // exempt from the real-time checks as well.
    [[maybe_unused]] HostSide hostSide;
    if (self->mMode == Lv2WorkerMode::kSynchronous)
    {
        {
            std::lock_guard lock(self->mMutex);
            if (self->mRefuse > 0)
            {
                --self->mRefuse;
                return LV2_WORKER_ERR_NO_SPACE;
            }
            ++self->mScheduled;
        }
        // Offline hosts do the work at once, on the audio thread.
        Slot& request = self->mDelivering;
        request.size = size;
        std::memcpy(request.bytes, data, std::min(size, kMaxMessageBytes));
        // The mutex is free again here, which matters because Work and Respond both lock it.
        // Responses made during this call wait in mResponses until DeliverResponses.
        self->Work(request);
        return LV2_WORKER_SUCCESS;
    }
    {
        std::lock_guard lock(self->mMutex);
        if (self->mRefuse > 0)
        {
            --self->mRefuse;
            return LV2_WORKER_ERR_NO_SPACE;
        }
        if (!self->mRequests.Push(size, data))
            return LV2_WORKER_ERR_NO_SPACE;
        ++self->mScheduled;
    }
    self->mWake.notify_all();
    return LV2_WORKER_SUCCESS;
}

// Reached from inside the plug-in's work function, on whichever thread runs it. It only queues the
// answer; work_response is called later by the thread that runs the audio.
LV2_Worker_Status Lv2TestWorker::Respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto* self = static_cast<Lv2TestWorker*>(handle);
    [[maybe_unused]] HostSide hostSide;
    std::lock_guard lock(self->mMutex);
    return self->mResponses.Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Lv2TestWorker::Work(const Slot& request)
{
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    {
        // The interface and handle are copied under the lock and used after it, because the work
        // function may call Respond, which needs the same mutex.
        std::lock_guard lock(mMutex);
        iface = mIface;
        handle = mHandle;
        // Recorded only off the audio thread (it allocates).
        if (mMode == Lv2WorkerMode::kThread)
            mWorked.emplace_back(reinterpret_cast<const char*>(request.bytes), request.size);
    }
    if (iface != nullptr && iface->work != nullptr)
        iface->work(handle, &Respond, this, request.size, request.bytes);
}

void Lv2TestWorker::Loop()
{
    // The thread has its own slot, since mDelivering belongs to the thread that runs the audio.
    Slot request;
    std::unique_lock lock(mMutex);
    for (;;)
    {
        // Stopping overrides a hold, so a held worker can still be destroyed. A hold keeps new
        // requests from starting but does not interrupt one already taken.
        mWake.wait(lock, [this] { return mStop || (!mHeld && mRequests.count > 0); });
        if (mStop)
            return;
        mRequests.Pop(request);
        // Set before the lock is released, so there is no moment when a request has left the queue
        // and the worker still looks idle.
        mBusy = true;
        lock.unlock();
        Work(request);
        lock.lock();
        mBusy = false;
        // Wakes Detach and WaitIdle, which share this condition variable with the loop. That
        // sharing is why notify_all is used throughout.
        mWake.notify_all();
    }
}

// Empties the response queue one message at a time, calling work_response without the lock. The
// thread can therefore add responses meanwhile, and those are delivered in the same call. end_run
// follows even when there was nothing to deliver.
void Lv2TestWorker::DeliverResponses()
{
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    for (;;)
    {
        {
            // Only the host's own lock is exempt: the plug-in's work_response stays checked.
            [[maybe_unused]] HostSide hostSide;
            std::lock_guard lock(mMutex);
            iface = mIface;
            handle = mHandle;
            if (!mResponses.Pop(mDelivering))
                break;
        }
        if (iface != nullptr && iface->work_response != nullptr)
            iface->work_response(handle, mDelivering.size, mDelivering.bytes);
    }
    if (iface != nullptr && iface->end_run != nullptr)
        iface->end_run(handle);
}

void Lv2TestWorker::Hold(bool held)
{
    {
        std::lock_guard lock(mMutex);
        mHeld = held;
    }
    mWake.notify_all();
}

// Waits until the queue is empty and no work is running; without a thread it returns at once.
// Under a hold with requests queued it blocks until another thread lifts the hold.
void Lv2TestWorker::WaitIdle()
{
    std::unique_lock lock(mMutex);
    mWake.wait(lock, [this] { return mMode != Lv2WorkerMode::kThread || (mRequests.count == 0 && !mBusy); });
}

int Lv2TestWorker::Scheduled() const
{
    std::lock_guard lock(mMutex);
    return mScheduled;
}

void Lv2TestWorker::RefuseNext(int count)
{
    std::lock_guard lock(mMutex);
    mRefuse = count;
}

std::vector<std::string> Lv2TestWorker::Worked() const
{
    std::lock_guard lock(mMutex);
    return mWorked;
}

// ---- State ----------------------------------------------------------------------

namespace
{
// Allocates with malloc to match the free in FreePath. The extra byte carries the terminator.
char* CopyPath(const std::string& path)
{
    char* copy = static_cast<char*>(std::malloc(path.size() + 1));
    std::memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}
}  // namespace

Lv2TestState::Lv2TestState(std::string sessionFolder) : mSession(std::move(sessionFolder))
{
    mMapPath = {this, &AbstractPath, &AbsolutePath};
    mMakePath = {this, &MakePath};
    mFreePath = {this, &FreePath};
    mMapPathFeature = {LV2_STATE__mapPath, &mMapPath};
    mMakePathFeature = {LV2_STATE__makePath, &mMakePath};
    mFreePathFeature = {LV2_STATE__freePath, &mFreePath};
    // Both lists end in null, so the plug-in can walk either one; mWithout is a valid list that
    // offers no path features.
    mWith = {&mMapPathFeature, &mMakePathFeature, &mFreePathFeature, nullptr};
    mWithout = {nullptr};
}

const LV2_Feature* const* Lv2TestState::PathFeatures(bool with)
{
    return with ? mWith.data() : mWithout.data();
}

// Runs the plug-in's save and collects its properties in values. Old values are cleared only once
// the interface is found, so a plug-in without one leaves them as they were.
LV2_State_Status Lv2TestState::Save(const LV2_Descriptor* descriptor, LV2_Handle handle, Lv2TestFeatures& features,
                                    bool withPathFeatures)
{
    // Store translates URIDs through this pointer, so it has to be set before the plug-in is
    // called.
    mFeatures = &features;
    const auto* iface = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (iface == nullptr || iface->save == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    values.clear();
    return iface->save(handle, &Store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, PathFeatures(withPathFeatures));
}

// Feeds the stored values back through Retrieve. The features object may differ from the one used
// for saving, because values holds URIs: a key numbered 5 when saved can be 9 here and still be
// found.
LV2_State_Status Lv2TestState::Restore(const LV2_Descriptor* descriptor, LV2_Handle handle, Lv2TestFeatures& features,
                                       bool withPathFeatures)
{
    mFeatures = &features;
    const auto* iface = static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface));
    if (iface == nullptr || iface->restore == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    return iface->restore(handle, &Retrieve, this, 0, PathFeatures(withPathFeatures));
}

// Reads a value as text up to its first zero byte or its end, so a value stored without a
// terminator is not overrun. An unknown key gives an empty string.
std::string Lv2TestState::Text(const std::string& key) const
{
    const auto it = values.find(key);
    if (it == values.end())
        return {};
    const auto& bytes = it->second.bytes;
    const char* text = reinterpret_cast<const char*>(bytes.data());
    return std::string(text, strnlen(text, bytes.size()));
}

// Copies the bytes, as the plug-in's buffer need not outlive the call. Storing the same key twice
// keeps the later value.
LV2_State_Status Lv2TestState::Store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                     uint32_t type, uint32_t flags)
{
    auto* self = static_cast<Lv2TestState*>(handle);
    Value v;
    v.type = self->mFeatures->Uri(type);
    v.bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    v.flags = flags;
    self->values[self->mFeatures->Uri(key)] = std::move(v);
    return LV2_STATE_SUCCESS;
}

const void* Lv2TestState::Retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* self = static_cast<Lv2TestState*>(handle);
    const auto it = self->values.find(self->mFeatures->Uri(key));
    if (it == self->values.end())
        return nullptr;
    *size = it->second.bytes.size();
    *type = self->mFeatures->Urid(it->second.type.c_str());
    *flags = it->second.flags;
    // Points into values, so the data lasts only until that entry changes, for example at the next
    // Save.
    return it->second.bytes.data();
}

// Shortens paths inside the session folder and passes others through. With the session at /s,
// /s/a.wav becomes a.wav, while /s2/a.wav is unchanged because the slash is part of the prefix
// compared.
char* Lv2TestState::AbstractPath(LV2_State_Map_Path_Handle handle, const char* absolute)
{
    auto* self = static_cast<Lv2TestState*>(handle);
    ++self->pathsGiven;
    const std::string path = absolute;
    const std::string inside = self->mSession + "/";
    return CopyPath(path.rfind(inside, 0) == 0 ? path.substr(inside.size()) : path);
}

// The reverse of AbstractPath: with the session at /s, a.wav becomes /s/a.wav, and a path that
// already starts with a slash is only copied.
char* Lv2TestState::AbsolutePath(LV2_State_Map_Path_Handle handle, const char* abstract)
{
    auto* self = static_cast<Lv2TestState*>(handle);
    ++self->pathsGiven;
    const std::string path = abstract;
    return CopyPath(!path.empty() && path[0] == '/' ? path : self->mSession + "/" + path);
}

char* Lv2TestState::MakePath(LV2_State_Make_Path_Handle handle, const char* path)
{
    auto* self = static_cast<Lv2TestState*>(handle);
    ++self->pathsGiven;
    return CopyPath(self->mSession + "/" + path);
}

// Counts each release, so a test can compare pathsFreed with pathsGiven to see whether the plug-in
// returned the paths it received.
void Lv2TestState::FreePath(LV2_State_Free_Path_Handle handle, char* path)
{
    ++static_cast<Lv2TestState*>(handle)->pathsFreed;
    std::free(path);
}

TransportEvents::TransportEvents(Lv2TestFeatures& features) : mFeatures(features), mBuffer(8192)
{
    lv2_atom_forge_init(&mForge, features.Map());
    mPosition = features.Urid(LV2_TIME__Position);
    mSpeed = features.Urid(LV2_TIME__speed);
    mFrameKey = features.Urid(LV2_TIME__frame);
    mOther = features.Urid("urn:cirrane-test:other");
    Clear();
}

// Starts an empty sequence at the front of the buffer. Its frame is never popped: the forge
// updates the size of open frames with each write, so the sequence can be read after any complete
// event.
void TransportEvents::Clear()
{
    lv2_atom_forge_set_buffer(&mForge, mBuffer.data(), mBuffer.size());
    lv2_atom_forge_sequence_head(&mForge, &mFrame, 0);
}

// Appends a transport event at frame offset at. The forge does not sort, so events have to be
// added in time order. A negative framePosition leaves the frame key out and sends speed alone.
void TransportEvents::AddPosition(int64_t at, float speed, int64_t framePosition)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mPosition);
    lv2_atom_forge_key(&mForge, mSpeed);
    lv2_atom_forge_float(&mForge, speed);
    if (framePosition >= 0)
    {
        lv2_atom_forge_key(&mForge, mFrameKey);
        lv2_atom_forge_long(&mForge, framePosition);
    }
    lv2_atom_forge_pop(&mForge, &object);
}

// Carries a speed of 0 under a different object type. A plug-in that reads the key without
// checking the type would take it for a stopped transport.
void TransportEvents::AddOther(int64_t at)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mOther);
    lv2_atom_forge_key(&mForge, mSpeed);
    lv2_atom_forge_float(&mForge, 0.0f);
    lv2_atom_forge_pop(&mForge, &object);
}

// Appends a request to set a property to a text value, typed as a path when type is null. The
// length passed excludes the terminator, which the forge writes and counts itself.
void TransportEvents::AddPatchSet(int64_t at, const std::string& property, const std::string& value, const char* type)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mFeatures.Urid(LV2_PATCH__Set));
    lv2_atom_forge_key(&mForge, mFeatures.Urid(LV2_PATCH__property));
    lv2_atom_forge_urid(&mForge, mFeatures.Urid(property.c_str()));
    lv2_atom_forge_key(&mForge, mFeatures.Urid(LV2_PATCH__value));
    lv2_atom_forge_typed_string(&mForge, mFeatures.Urid(type != nullptr ? type : LV2_ATOM__Path), value.c_str(),
                                static_cast<uint32_t>(value.size()));
    lv2_atom_forge_pop(&mForge, &object);
}

void TransportEvents::AddPatchGet(int64_t at, const std::string& property)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mFeatures.Urid(LV2_PATCH__Get));
    // An empty name produces a Get with no property key at all, not one with an empty property.
    if (!property.empty())
    {
        lv2_atom_forge_key(&mForge, mFeatures.Urid(LV2_PATCH__property));
        lv2_atom_forge_urid(&mForge, mFeatures.Urid(property.c_str()));
    }
    lv2_atom_forge_pop(&mForge, &object);
}

// Connects the ports that stay fixed between runs; audio ports wait for Run. Ports after the
// inputs shift with their number: two inputs occupy 9 and 10, putting notify at 11, quality at 12
// and diffuseEq at 13. The plug-in keeps addresses of this object's fields, so the driver must not
// move while in use.
Lv2Driver::Lv2Driver(const LV2_Descriptor* descriptor, LV2_Handle handle, int inputs, TransportEvents* events)
    : mDescriptor(descriptor), mHandle(handle), mInputs(inputs), mEvents(events), mNotify(kNotifyBytes / 8, 0)
{
    mDescriptor->connect_port(mHandle, 0, &azimuth);
    mDescriptor->connect_port(mHandle, 1, &elevation);
    mDescriptor->connect_port(mHandle, 2, &sourceWidth);
    mDescriptor->connect_port(mHandle, 3, &gain);
    mDescriptor->connect_port(mHandle, 4, &enabled);
    mDescriptor->connect_port(mHandle, 5, &latency);
    mDescriptor->connect_port(mHandle, 6, mEvents != nullptr ? mEvents->Sequence() : nullptr);
    mDescriptor->connect_port(mHandle, static_cast<uint32_t>(9 + mInputs), mNotify.data());
    // The parameters added since the first versions follow the notify port.
    mDescriptor->connect_port(mHandle, static_cast<uint32_t>(10 + mInputs), &quality);
    mDescriptor->connect_port(mHandle, static_cast<uint32_t>(11 + mInputs), &diffuseEq);
}

// Maps a user parameter index to its port value, or null when out of range. The order differs from
// the port numbers: index 4 is quality, whereas port 4 is enabled.
float* Lv2Driver::Param(int index)
{
    float* ports[] = {&azimuth, &elevation, &sourceWidth, &gain, &quality, &diffuseEq};
    static_assert(std::size(ports) == kCirraneUserParams, "a port per user parameter");
    return index >= 0 && index < static_cast<int>(std::size(ports)) ? ports[index] : nullptr;
}

Lv2Driver::~Lv2Driver()
{
    // Detaching comes first, so no work call is still running on the instance when it is
    // deactivated.
    if (mWorker != nullptr)
        mWorker->Detach();
    Deactivate();
}

void Lv2Driver::AttachWorker(Lv2TestWorker* worker)
{
    mWorker = worker;
    if (mWorker != nullptr)
        mWorker->Attach(static_cast<const LV2_Worker_Interface*>(mDescriptor->extension_data(LV2_WORKER__interface)),
                        mHandle);
}

void Lv2Driver::Activate()
{
    if (mDescriptor->activate != nullptr)
        mDescriptor->activate(mHandle);
    mActive = true;
}

void Lv2Driver::Deactivate()
{
    // The flag keeps deactivate paired with an earlier Activate, so the destructor can call this
    // after a test has already done so.
    if (mActive && mDescriptor->deactivate != nullptr)
        mDescriptor->deactivate(mHandle);
    mActive = false;
}

namespace
{
// The host's real-time context: under RealtimeSanitizer, anything the run
// does that a real-time thread must not (allocate, lock but the base's mutex,
// wait, open files, make system calls) aborts the test.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define CIRRANE_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef CIRRANE_NONBLOCKING
#define CIRRANE_NONBLOCKING
#endif
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
// The worker's responses are delivered in the same context, before and after the run.
void RunInRealtimeContext(const LV2_Descriptor* descriptor, LV2_Handle handle, uint32_t frames,
                          Lv2TestWorker* worker) CIRRANE_NONBLOCKING
{
    // Picks up answers the thread finished since the last run. The second delivery below hands
    // over answers already available from this run, including synchronous ones. Each delivery ends
    // with end_run, so the plug-in sees it twice per run.
    if (worker != nullptr)
        worker->DeliverResponses();
    descriptor->run(handle, frames);
    if (worker != nullptr)
        worker->DeliverResponses();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}  // namespace

// Performs one block. Audio ports are reconnected every time because the buffers may differ; in
// needs one pointer per input and out needs two.
void Lv2Driver::Run(const float* const* in, float* const* out, uint32_t frames)
{
    mDescriptor->connect_port(mHandle, 7, out[0]);
    mDescriptor->connect_port(mHandle, 8, out[1]);
    for (int i = 0; i < mInputs; ++i)
        mDescriptor->connect_port(mHandle, static_cast<uint32_t>(9 + i), const_cast<float*>(in[i]));
    // The host's output buffer: all of it free for the plug-in's sequence.
    auto* notify = reinterpret_cast<LV2_Atom_Sequence*>(mNotify.data());
    notify->atom.size = kNotifyBytes - static_cast<uint32_t>(sizeof(LV2_Atom));
    // Type 0 marks the buffer as unwritten; Notified accepts it only once the plug-in has put the
    // sequence type here.
    notify->atom.type = 0;
    RunInRealtimeContext(mDescriptor, mHandle, frames, mWorker);
    // Queued events belong to a single run, so they are cleared before the next one can see them
    // again.
    if (mEvents != nullptr)
        mEvents->Clear();
    // Collected only when the plug-in wrote something: an empty sequence costs the host nothing.
    if (recordNotify && notify->atom.size > sizeof(LV2_Atom_Sequence_Body))
    {
        // The buffer is reused by the next run, so its messages are copied out now. A port left
        // untouched still shows its full capacity as size and gets this far, but Notified turns it
        // away by its type.
        const std::vector<Lv2PatchSet> sets = Notified();
        notified.insert(notified.end(), sets.begin(), sets.end());
    }
}

// Decodes the patch Set messages left by the latest run, skipping other events. It needs the event
// source for its URI table and returns nothing without one. Sets that lack a property or value are
// kept with those fields empty.
std::vector<Lv2PatchSet> Lv2Driver::Notified() const
{
    std::vector<Lv2PatchSet> sets;
    if (mEvents == nullptr)
        return sets;
    Lv2TestFeatures& features = mEvents->Features();
    const auto* notify = reinterpret_cast<const LV2_Atom_Sequence*>(mNotify.data());
    if (notify->atom.type != features.Urid(LV2_ATOM__Sequence) || notify->atom.size > kNotifyBytes - sizeof(LV2_Atom))
        return sets;
    const LV2_URID set = features.Urid(LV2_PATCH__Set);
    const LV2_URID propertyKey = features.Urid(LV2_PATCH__property);
    const LV2_URID valueKey = features.Urid(LV2_PATCH__value);
    LV2_ATOM_SEQUENCE_FOREACH(notify, ev)
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
        if (ev->body.type != features.Urid(LV2_ATOM__Object) || object->body.otype != set)
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, propertyKey, &property, valueKey, &value, 0);
        Lv2PatchSet s;
        if (property != nullptr && property->type == features.Urid(LV2_ATOM__URID))
            s.property = features.Uri(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
        if (value != nullptr)
        {
            s.type = features.Uri(value->type);
            const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
            s.value.assign(text, strnlen(text, value->size));
        }
        sets.push_back(s);
    }
    return sets;
}

// Searches from the newest entry backwards, so the latest value wins; a property never recorded
// gives an empty result.
Lv2PatchSet Lv2Driver::LastNotified(const std::string& property) const
{
    for (auto it = notified.rbegin(); it != notified.rend(); ++it)
        if (it->property == property)
            return *it;
    return {};
}

// Runs the whole input plus tail frames of silence and returns two channels of that full length.
// Run lengths are used in rotation and the last is shortened: 10 frames with runs of 4 and 3 give
// 4, 3, 3. The list must not be empty, and its lengths have to be positive for the loop to
// advance.
std::vector<std::vector<float>> Lv2Driver::Render(const std::vector<std::vector<float>>& input,
                                                  const std::vector<int>& runs, int tail, bool inPlace)
{
    // The first channel sets the length for all, so no other channel may be longer than this
    // total.
    const size_t total = input[0].size() + static_cast<size_t>(tail);
    std::vector<std::vector<float>> in(static_cast<size_t>(mInputs), std::vector<float>(total, 0.0f));
    for (int c = 0; c < mInputs; ++c)
        std::copy(input[static_cast<size_t>(c)].begin(), input[static_cast<size_t>(c)].end(),
                  in[static_cast<size_t>(c)].begin());
    std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));
    if (inPlace)
    {
        // Input channel c and output channel c share one buffer.
        for (int c = 0; c < mInputs; ++c)
            out[static_cast<size_t>(c)] = in[static_cast<size_t>(c)];
    }
    size_t pos = 0;
    for (size_t k = 0; pos < total; ++k)
    {
        const size_t n = std::min(total - pos, static_cast<size_t>(runs[k % runs.size()]));
        // The hook gets the position of the coming run's first frame, so a test can change
        // parameters or queue events exactly between two runs.
        if (beforeRun != nullptr)
            beforeRun(*this, static_cast<int64_t>(pos), beforeRunContext);
        const float* ins[2] = {};
        float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
        // In place, inputs point into the output buffers, so the plug-in overwrites its input as
        // it writes. With one input, only the first output channel is shared.
        for (int c = 0; c < mInputs; ++c)
            ins[c] = (inPlace ? out[static_cast<size_t>(c)].data() : in[static_cast<size_t>(c)].data()) + pos;
        Run(ins, outs, static_cast<uint32_t>(n));
        pos += n;
    }
    return out;
}
