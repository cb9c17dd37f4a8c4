#include "host/lv2/Lv2Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
#include "host/lv2/Lv2PluginFactory.h"
#include "host/lv2/Lv2Refusal.h"

namespace
{

// The bundle's data folder: HRTF set, marker file and artwork.
std::string DataFolder(const char* bundlePath)
{
    std::string folder = bundlePath != nullptr ? bundlePath : "";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "resources";
}

}  // namespace

std::unique_ptr<Lv2Instance> Lv2Instance::Create(int inputs, double sampleRate, const char* bundlePath,
                                                 const LV2_Feature* const* features)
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
    instance->mInputs = inputs;
    instance->mSampleRate = sampleRate;
    const int maxBlock = host.maxBlockLength > 0 ? host.maxBlockLength : kDefaultMaxBlockLength;
    instance->mPieceFrames = std::min(maxBlock, kMaxPieceFrames);

    instance->mDriver = std::make_unique<IEffectDriver>(*instance->mEffect, ApiKind::kLv2);
    instance->mDriver->SetTransport(&instance->mTransport);
    // Prepared here as well as at activate, so that a host that runs without
    // activating (some offline tools) still meets a prepared instance.
    instance->Activate();
    return instance;
}

Lv2Instance::~Lv2Instance() = default;

void Lv2Instance::ConnectPort(uint32_t port, void* data)
{
    switch (port)
    {
    case kPortAzimuth:
    case kPortElevation:
    case kPortSourceWidth:
    case kPortGain: mParamPorts[port - kPortAzimuth] = static_cast<const float*>(data); break;
    case kPortEnabled: mEnabledPort = static_cast<const float*>(data); break;
    case kPortLatency: mLatencyPort = static_cast<float*>(data); break;
    case kPortControl: mControlPort = static_cast<const LV2_Atom_Sequence*>(data); break;
    case kPortOutLeft:
    case kPortOutRight: mAudioOut[port - kPortOutLeft] = static_cast<float*>(data); break;
    default:
        if (port >= kPortInFirst && port < kPortInFirst + static_cast<uint32_t>(mInputs))
            mAudioIn[port - kPortInFirst] = static_cast<const float*>(data);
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
    if (frames > 0)
    {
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
                mTransport.Read(&ev->body);
            }
            ProcessSpan(done, frames - done, bypassed);
        }
    }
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

void Lv2Instance::ProcessSpan(uint32_t offset, uint32_t frames, bool bypassed)
{
    if (frames == 0)
        return;
    // The base copies every input before any output is written, so hosts may
    // pass one buffer as both. A port left unconnected (null) reads as silence
    // or is not written.
    const float* ins[kLv2MaxInputs] = {};
    float* outs[kLv2Outputs] = {};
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
