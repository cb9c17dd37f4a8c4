#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include "host/lv2/Lv2FileMessages.h"
#include "host/lv2/Lv2FileStatus.h"
#include "host/lv2/Lv2Ports.h"
#include "host/lv2/Lv2Transport.h"

class IEffectBase;
class IEffectDriver;
class Lv2HostLog;

// One plug-in instance as an LV2 host drives it: the host's ports and calls
// turned into the base's operations. Create, Activate, Deactivate, Save and
// Restore run on the host's instantiation thread (Restore never while Run
// does); ConnectPort, Run and WorkResponse on its audio thread; Work on its
// worker. The plug-in is driven through its driver.
//
// The HRTF file: a patch:Set of hrtfFile on the control port is copied and
// handed to the host's worker (or, for a host without one, to the instance's
// own loader thread), which loads it through the driver; the outcome comes
// back through a mailbox, and the next run tells it on the notify port
// (patch:Set of hrtfFile, hrtfStatus and hrtfMessage), as it answers a
// patch:Get. The state holds the chosen path, mapped by the host.
class Lv2Instance
{
public:
    // The largest piece the engine is prepared for: the short-block path, whose
    // latency does not depend on the host's run lengths (which may change between runs).
    static constexpr int kMaxPieceFrames = 1023;
    // Assumed when the host does not give its maximum block length.
    static constexpr int kDefaultMaxBlockLength = 8192;

    // inputs: 1 or 2; uriPrefix: the bundle's, under which the properties
    // live. Null when the plug-in cannot be made (bad rate, out of memory).
    static std::unique_ptr<Lv2Instance> Create(int inputs, double sampleRate, const char* bundlePath,
                                               const LV2_Feature* const* features, const char* uriPrefix);
    ~Lv2Instance();

    void ConnectPort(uint32_t port, void* data);
    void Activate();
    void Run(uint32_t frames);
    void Deactivate() {}

    LV2_State_Status Save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);
    LV2_Worker_Status Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, uint32_t size,
                           const void* data);
    LV2_Worker_Status WorkResponse(uint32_t size, const void* data);

    IEffectBase& Effect() { return *mEffect; }
    int PieceFrames() const { return mPieceFrames; }

private:
    Lv2Instance() = default;

    // A path on its way to the worker or the loader thread: the length, then
    // the bytes (what the worker is handed).
    struct FileRequest
    {
        uint32_t length = 0;
        char path[Lv2FileStatus::kMaxPathBytes + 1] = {};
    };

    void PushChangedParameters();
    void ReadControl(const LV2_Atom* atom);
    void QueueFileRequest(const char* path, uint32_t length);
    void SendFileRequest();
    void TakeFileStatus();
    void WriteNotify();
    void ProcessSpan(uint32_t offset, uint32_t frames, bool bypassed);
    void WriteLatency();
    // Worker, loader or instantiation thread: what the last load left, for the next run.
    void PublishFileStatus();

    // Declared before the plug-in: its loader thread publishes and logs until it is gone.
    Lv2FileMailbox mMailbox;
    std::unique_ptr<Lv2HostLog> mHostLog;
    std::unique_ptr<IEffectBase> mEffect;
    std::unique_ptr<IEffectDriver> mDriver;  // destroyed before the plug-in
    Lv2Transport mTransport;
    Lv2FileUris mUris;
    const LV2_Worker_Schedule* mSchedule = nullptr;
    int mInputs = 0;
    int mPieceFrames = kMaxPieceFrames;
    double mSampleRate = 0.0;

    // Host buffers as last connected; any may be null.
    const float* mParamPorts[kLv2ParamPorts] = {};  // by user parameter index (Lv2PortParam)
    const float* mEnabledPort = nullptr;
    float* mLatencyPort = nullptr;
    const LV2_Atom_Sequence* mControlPort = nullptr;
    LV2_Atom_Sequence* mNotifyPort = nullptr;
    const float* mAudioIn[kLv2MaxInputs] = {};
    float* mAudioOut[kLv2Outputs] = {};

    double mLastParam[kLv2ParamPorts] = {};
    bool mAnnounced = false;  // all parameters were sent once

    // Audio thread's.
    LV2_Atom_Forge mForge{};
    FileRequest mRequest;
    bool mRequestDue = false;  // mRequest waits for the worker or the loader to take it
    Lv2FileStatus mShown;      // what the notify port tells
    bool mNotifyDue = false;
};
