#pragma once

#include <cstdint>
#include <memory>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include "host/lv2/Lv2Ports.h"
#include "host/lv2/Lv2Transport.h"

class IEffectBase;
class IEffectDriver;

// One plug-in instance as an LV2 host drives it: the host's ports and calls
// turned into the base's operations. Create, Activate and Deactivate run on
// the host's instantiation thread; ConnectPort and Run on its audio thread.
// The plug-in is driven through its driver.
class Lv2Instance
{
public:
    // The largest piece the engine is prepared for: the short-block path, whose
    // latency does not depend on the host's run lengths (which may change between runs).
    static constexpr int kMaxPieceFrames = 1023;
    // Assumed when the host does not give its maximum block length.
    static constexpr int kDefaultMaxBlockLength = 8192;

    // inputs: 1 or 2. Null when the plug-in cannot be made (bad rate, out of memory).
    static std::unique_ptr<Lv2Instance> Create(int inputs, double sampleRate, const char* bundlePath,
                                               const LV2_Feature* const* features);
    ~Lv2Instance();

    void ConnectPort(uint32_t port, void* data);
    void Activate();
    void Run(uint32_t frames);
    void Deactivate() {}

    IEffectBase& Effect() { return *mEffect; }
    int PieceFrames() const { return mPieceFrames; }

private:
    Lv2Instance() = default;

    void PushChangedParameters();
    void ReadTransport(const LV2_Atom_Sequence* sequence, uint32_t frames);
    void ProcessSpan(uint32_t offset, uint32_t frames, bool bypassed);
    void WriteLatency();

    std::unique_ptr<IEffectBase> mEffect;
    std::unique_ptr<IEffectDriver> mDriver;  // destroyed before the plug-in
    Lv2Transport mTransport;
    int mInputs = 0;
    int mPieceFrames = kMaxPieceFrames;
    double mSampleRate = 0.0;

    // Host buffers as last connected; any may be null.
    const float* mParamPorts[kLv2ParamPorts] = {};
    const float* mEnabledPort = nullptr;
    float* mLatencyPort = nullptr;
    const LV2_Atom_Sequence* mControlPort = nullptr;
    const float* mAudioIn[kLv2MaxInputs] = {};
    float* mAudioOut[kLv2Outputs] = {};

    double mLastParam[kLv2ParamPorts] = {};
    bool mAnnounced = false;  // all parameters were sent once
};
