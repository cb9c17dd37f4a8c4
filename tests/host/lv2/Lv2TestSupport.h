#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "tests/support/Signals.h"

// What a test host offers a plug-in at instantiate.
class Lv2TestFeatures
{
public:
    // withMap false: no features at all, as some offline hosts do; with it
    // the log feature too. maxBlockLength 0: no options feature.
    explicit Lv2TestFeatures(bool withMap = true, int maxBlockLength = 0);
    Lv2TestFeatures(const Lv2TestFeatures&) = delete;
    Lv2TestFeatures& operator=(const Lv2TestFeatures&) = delete;

    const LV2_Feature* const* Features() const { return mList.data(); }
    LV2_URID_Map* Map() { return &mMap; }
    LV2_URID Urid(const char* uri);

    // Messages the plug-in logged, one per call, as "<type URI>: <text>".
    std::vector<std::string> logged;

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    static int LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...);
    static int LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args);

    std::map<std::string, LV2_URID> mUrids;
    LV2_URID_Map mMap;
    int32_t mMaxBlockLength = 0;
    std::vector<LV2_Options_Option> mOptions;
    LV2_Log_Log mLog;
    LV2_Feature mMapFeature;
    LV2_Feature mLogFeature;
    LV2_Feature mOptionsFeature;
    std::vector<const LV2_Feature*> mList;
};

// The atom sequence a host puts on the plug-in's control port for one run.
class TransportEvents
{
public:
    explicit TransportEvents(Lv2TestFeatures& features);
    void Clear();
    // A time:Position at frame offset `at` within the next run. framePosition < 0: no time:frame.
    void AddPosition(int64_t at, float speed, int64_t framePosition = -1);
    // Another object type, which the plug-in must ignore.
    void AddOther(int64_t at);
    LV2_Atom_Sequence* Sequence() { return reinterpret_cast<LV2_Atom_Sequence*>(mBuffer.data()); }

private:
    void Begin();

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
    Lv2Driver(const LV2_Descriptor* descriptor, LV2_Handle handle, int inputs, TransportEvents* events);
    ~Lv2Driver();

    float azimuth = 0.0f, elevation = 0.0f, sourceWidth = 1.0f, gain = 0.0f;
    float enabled = 1.0f;
    float latency = -1.0f;

    void Activate();
    void Deactivate();
    // Audio ports point at the given buffers for this run; null leaves a port unconnected.
    void Run(const float* const* in, float* const* out, uint32_t frames);
    // Runs all of `input` (one vector per input channel) followed by `tail`
    // zeros, in runs cycling through `runs`. Returns the two output channels.
    std::vector<std::vector<float>> Render(const std::vector<std::vector<float>>& input, const std::vector<int>& runs,
                                           int tail, bool inPlace = false);
    // Called before each run of Render with the frame it starts at.
    void (*beforeRun)(Lv2Driver& driver, int64_t frame, void* context) = nullptr;
    void* beforeRunContext = nullptr;

private:
    const LV2_Descriptor* mDescriptor;
    LV2_Handle mHandle;
    int mInputs;
    TransportEvents* mEvents;
    bool mActive = false;
};
