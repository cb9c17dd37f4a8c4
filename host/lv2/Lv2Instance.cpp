#include "host/lv2/Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <lv2/atom/util.h>

#include "description/CirraneDescription.h"
#include "engine/plugin/SampleRates.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "framework/IParam.h"
#include "framework/TransportInfo.h"
#include "host/lv2/Lv2HostFeatures.h"
#include "host/lv2/Lv2HostLog.h"
#include "host/lv2/Lv2PluginFactory.h"
#include "host/lv2/Lv2Refusal.h"

namespace
{

// The bundle's data folder: HRTF set, marker file and artwork.
std::string DataFolder(const char* bundlePath)
{
    // A null path gives the relative folder "resources". The slash is added only when missing, so
    // "/a/b" and "/a/b/" both give "/a/b/resources".
    std::string folder = bundlePath != nullptr ? bundlePath : "";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "resources";
}

const void* FeatureData(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

// A path the host's map handed over is freed the way the host asks.
void FreeHostPath(const LV2_Feature* const* features, char* path)
{
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(FeatureData(features, LV2_STATE__freePath));
    if (freePath != nullptr && freePath->free_path != nullptr)
        freePath->free_path(freePath->handle, path);
    else
        std::free(path);
}

}  // namespace

std::unique_ptr<Lv2Instance> Lv2Instance::Create(int inputs, double sampleRate, const char* bundlePath,
                                                 const LV2_Feature* const* features, const char* uriPrefix)
{
    const Lv2HostFeatures host = ReadHostFeatures(features);
    if (inputs < 1 || inputs > kLv2MaxInputs)
        return nullptr;
    // Checked before the set is loaded: a wrong rate costs the host nothing.
    if (!IsSupportedSampleRate(sampleRate))
    {
        ReportRefusal(host, std::string(kCirraneEffectName) + ": " + UnsupportedRateReason(sampleRate));
        return nullptr;
    }
    std::unique_ptr<Lv2Instance> instance(new Lv2Instance());
    PlatformContext platform{};
    platform.resourceSearchPath = DataFolder(bundlePath);
    platform.api = ApiKind::kLv2;
    std::string refusal;
    instance->mEffect = CreateLv2Plugin(platform, refusal);
    if (!instance->mEffect)
    {
        ReportRefusal(host, std::string(kCirraneEffectName) + ": " +
                                (refusal.empty() ? std::string("cannot be created") : refusal));
        return nullptr;
    }

    instance->mTransport.Map(host.map);
    if (instance->mUris.Map(host.map, uriPrefix != nullptr ? uriPrefix : ""))
        lv2_atom_forge_init(&instance->mForge, const_cast<LV2_URID_Map*>(host.map));
    instance->mSchedule = host.schedule;
    instance->mInputs = inputs;
    instance->mSampleRate = sampleRate;
    const int maxBlock = host.maxBlockLength > 0 ? host.maxBlockLength : kDefaultMaxBlockLength;
    instance->mPieceFrames = std::min(maxBlock, kMaxPieceFrames);

    instance->mHostLog = std::make_unique<Lv2HostLog>(host);
    instance->mDriver = std::make_unique<IEffectDriver>(*instance->mEffect, ApiKind::kLv2);
    instance->mDriver->SetTransport(&instance->mTransport);
    instance->mDriver->SetHostSink(instance->mHostLog.get());
    Lv2Instance* self = instance.get();
    // Without the host's worker a chosen file loads on a thread of the instance's own.
    if (instance->mSchedule == nullptr && instance->mDriver->TakesFiles())
        instance->mDriver->StartFileLoader([self](const FileChoice& choice) { self->mMailbox.Publish(choice); });
    instance->mShown.Fill(instance->mDriver->ChosenFile());
    // Prepared here as well as at activate, so that a host that runs without
    // activating (some offline tools) still meets a prepared instance.
    instance->Activate();
    return instance;
}

Lv2Instance::~Lv2Instance()
{
    // The plug-in (and its loader thread) goes before the mailbox and the log it uses.
    mDriver.reset();
    mEffect.reset();
}

void Lv2Instance::ConnectPort(uint32_t port, void* data)
{
    if (const int param = Lv2PortParam(port, mInputs); param >= 0)
    {
        mParamPorts[param] = static_cast<const float*>(data);
        return;
    }
    switch (port)
    {
    case kPortEnabled: mEnabledPort = static_cast<const float*>(data); break;
    case kPortLatency: mLatencyPort = static_cast<float*>(data); break;
    case kPortControl: mControlPort = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kPortOutLeft:
    case kPortOutRight: mAudioOut[port - kPortOutLeft] = static_cast<float*>(data); break;
    default:
        if (port >= kPortInFirst && port < kPortInFirst + static_cast<uint32_t>(mInputs))
            mAudioIn[port - kPortInFirst] = static_cast<const float*>(data);
        else if (port == Lv2NotifyPort(mInputs))
            mNotifyPort = static_cast<LV2_Atom_Sequence*>(data);
        break;
    }
}

void Lv2Instance::Activate()
{
    // This plug-in's channel layout: the channel lists shrink to it once.
    mDriver->Prepare(mSampleRate, mPieceFrames, mInputs, kLv2Outputs);
}

void Lv2Instance::Run(uint32_t frames)
{
    std::lock_guard<RecursiveMutex> lock(mEffect->Mutex());
    TakeFileStatus();
    if (frames > 0)
        PushChangedParameters();
    const bool bypassed = mEnabledPort != nullptr && *mEnabledPort < 0.5f;
    const LV2_Atom_Sequence* sequence = mControlPort;
    if (sequence == nullptr || sequence->atom.size < sizeof(LV2_Atom_Sequence_Body))
    {
        ProcessSpan(0, frames, bypassed);
    }
    else
    {
        // Transport messages take effect at their frame: the run is split there.
        const LV2_Atom_Sequence_Body* body = &sequence->body;
        const uint32_t size = sequence->atom.size;
        const char* end = reinterpret_cast<const char*>(body) + size;
        uint32_t done = 0;
        for (const LV2_Atom_Event* ev = lv2_atom_sequence_begin(body); !lv2_atom_sequence_is_end(body, size, ev);
             ev = lv2_atom_sequence_next(ev))
        {
            if (reinterpret_cast<const char*>(ev + 1) > end ||
                reinterpret_cast<const char*>(ev + 1) + ev->body.size > end)
                break;
            const int64_t at = std::clamp<int64_t>(ev->time.frames, done, frames);
            ProcessSpan(done, static_cast<uint32_t>(at) - done, bypassed);
            done = static_cast<uint32_t>(at);
            ReadControl(&ev->body);
        }
        ProcessSpan(done, frames - done, bypassed);
    }
    SendFileRequest();
    // A host whose worker runs inside schedule_work has loaded the file by now.
    TakeFileStatus();
    WriteNotify();
    WriteLatency();
}

void Lv2Instance::PushChangedParameters()
{
    IEffectBase& fx = *mEffect;
    for (int i = 0; i < kLv2ParamPorts; ++i)
    {
        IParam* param = fx.ParamAt(i);
        if (param == nullptr)
            continue;
        const double v = mParamPorts[i] != nullptr ? *mParamPorts[i] : param->Value();
        if (!std::isfinite(v) || (mAnnounced && v == mLastParam[i]))
            continue;
        mLastParam[i] = v;
        // Ports carry plain values: they reach the parameter without a detour through positions.
        mDriver->SetParameter(i, v, ParamSource::kHost);
    }
    mAnnounced = true;
}

void Lv2Instance::ReadControl(const LV2_Atom* atom)
{
    const Lv2PatchMessage message = ReadPatchMessage(atom, mUris);
    switch (message.kind)
    {
    case Lv2PatchMessage::kSet:
        if (message.property == mUris.hrtfFile && message.text != nullptr)
            QueueFileRequest(message.text, message.length);
        break;
    case Lv2PatchMessage::kGet:
        if (message.property == 0 || message.property == mUris.hrtfFile || message.property == mUris.hrtfStatus ||
            message.property == mUris.hrtfMessage)
            mNotifyDue = true;
        break;
    case Lv2PatchMessage::kNone: mTransport.Read(atom); break;
    }
}

void Lv2Instance::QueueFileRequest(const char* path, uint32_t length)
{
    // A path too long to carry, or a host that can load none, changes nothing:
    // the notify port tells the file that stays.
    if (length > Lv2FileStatus::kMaxPathBytes || (mSchedule == nullptr && !mDriver->TakesFiles()))
    {
        mNotifyDue = true;
        return;
    }
    // A request not yet taken is replaced: only the newest choice counts.
    std::memcpy(mRequest.path, path, length);
    mRequest.path[length] = '\0';
    mRequest.length = length;
    mRequestDue = true;
}

void Lv2Instance::SendFileRequest()
{
    if (!mRequestDue)
        return;
    // Refused now (the host's queue or the loader's mailbox is full): tried again next run.
    if (mSchedule != nullptr)
        mRequestDue = mSchedule->schedule_work(mSchedule->handle,
                                               static_cast<uint32_t>(sizeof(uint32_t)) + mRequest.length,
                                               &mRequest) != LV2_WORKER_SUCCESS;
    else
        mRequestDue = !mDriver->RequestFile(mRequest.path, mRequest.length);
}

void Lv2Instance::TakeFileStatus()
{
    if (mMailbox.Take(mShown))
        mNotifyDue = true;
}

void Lv2Instance::WriteNotify()
{
    if (mNotifyPort == nullptr || !mUris.Mapped())
        return;
    const uint32_t capacity = mNotifyPort->atom.size;
    if (capacity < sizeof(LV2_Atom_Sequence))
        return;
    lv2_atom_forge_set_buffer(&mForge, reinterpret_cast<uint8_t*>(mNotifyPort), capacity);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&mForge, &frame, 0);
    if (mNotifyDue)
    {
        // All three or none: a buffer too small for them never gets them.
        const uint32_t needed = Lv2PatchSetEventBytes(mShown.pathLength) + Lv2PatchSetEventBytes(mShown.status.length) +
                                Lv2PatchSetEventBytes(mShown.message.length);
        if (capacity - mForge.offset >= needed)
        {
            ForgePatchSet(mForge, mUris, mUris.hrtfFile, mUris.atomPath, mShown.path, mShown.pathLength, true);
            ForgePatchSet(mForge, mUris, mUris.hrtfStatus, mUris.atomString, mShown.status.bytes, mShown.status.length,
                          true);
            ForgePatchSet(mForge, mUris, mUris.hrtfMessage, mUris.atomString, mShown.message.bytes,
                          mShown.message.length, true);
        }
        mNotifyDue = false;
    }
    lv2_atom_forge_pop(&mForge, &frame);
}

void Lv2Instance::ProcessSpan(uint32_t offset, uint32_t frames, bool bypassed)
{
    if (frames == 0)
        return;
    // The base copies every input before any output is written, so hosts may
    // pass one buffer as both. A port left unconnected (null) reads as silence
    // or is not written.
    const float* ins[kLv2MaxInputs] = {};
    float* outs[kLv2Outputs] = {};
    // The offset is added only to connected buffers: a null must stay null to be recognised as
    // unconnected. Entries from mInputs upwards stay null too.
    for (int i = 0; i < mInputs; ++i)
        ins[i] = mAudioIn[i] != nullptr ? mAudioIn[i] + offset : nullptr;
    for (int i = 0; i < kLv2Outputs; ++i)
        outs[i] = mAudioOut[i] != nullptr ? mAudioOut[i] + offset : nullptr;
    mDriver->Process(ins, outs, static_cast<int>(frames), bypassed);
}

void Lv2Instance::WriteLatency()
{
    if (mLatencyPort != nullptr)
        *mLatencyPort = static_cast<float>(mEffect->LatencyFrames());
}

void Lv2Instance::PublishFileStatus()
{
    mMailbox.Publish(mDriver->ChosenFile());
}

LV2_Worker_Status Lv2Instance::Work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                    uint32_t size, const void* data)
{
    uint32_t length = 0;
    if (data == nullptr || size < sizeof length)
        return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&length, data, sizeof length);
    if (length > Lv2FileStatus::kMaxPathBytes || length > size - sizeof length)
        return LV2_WORKER_ERR_UNKNOWN;
    const std::string path(static_cast<const char*>(data) + sizeof length, length);
    // The problem line also went to the host's log.
    mDriver->ChooseFile(path);
    PublishFileStatus();
    // The response only wakes the audio thread: the outcome waits in the mailbox.
    const uint32_t loaded = 1;
    if (respond != nullptr)
        respond(handle, sizeof loaded, &loaded);
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Instance::WorkResponse(uint32_t, const void*)
{
    TakeFileStatus();
    return LV2_WORKER_SUCCESS;
}

LV2_State_Status Lv2Instance::Save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                   const LV2_Feature* const* features)
{
    // The parameters are ports, which the host saves itself: only the chosen file is the plug-in's.
    const std::string path = mDriver->ChosenFile().path;
    if (path.empty())
        return LV2_STATE_SUCCESS;
    if (!mUris.Mapped() || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    // Through the host's map the path becomes one the session can carry
    // elsewhere; without it the absolute path is stored, for this machine only.
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(FeatureData(features, LV2_STATE__mapPath));
    char* abstract = mapPath != nullptr && mapPath->abstract_path != nullptr
                         ? mapPath->abstract_path(mapPath->handle, path.c_str())
                         : nullptr;
    const char* value = abstract != nullptr ? abstract : path.c_str();
    const uint32_t flags = abstract != nullptr ? LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE : LV2_STATE_IS_POD;
    const LV2_State_Status status = store(handle, mUris.hrtfFile, value, std::strlen(value) + 1, mUris.atomPath, flags);
    if (abstract != nullptr)
        FreeHostPath(features, abstract);
    return status;
}

LV2_State_Status Lv2Instance::Restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                      const LV2_Feature* const* features)
{
    if (!mUris.Mapped() || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* value = retrieve(handle, mUris.hrtfFile, &size, &type, &flags);
    // A state without a file (a factory preset: port values only) keeps the one that plays.
    if (value == nullptr)
        return LV2_STATE_SUCCESS;
    if (type != mUris.atomPath && type != mUris.atomString)
        return LV2_STATE_ERR_BAD_TYPE;
    std::string path(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(FeatureData(features, LV2_STATE__mapPath));
    if (!path.empty() && mapPath != nullptr && mapPath->absolute_path != nullptr)
    {
        if (char* absolute = mapPath->absolute_path(mapPath->handle, path.c_str()))
        {
            path = absolute;
            FreeHostPath(features, absolute);
        }
    }
    // Loaded here: the host runs nothing meanwhile. A file that is gone plays
    // the shipped set, stays chosen (saved again as it was) and is logged.
    mDriver->ChooseFile(path);
    PublishFileStatus();
    return LV2_STATE_SUCCESS;
}
