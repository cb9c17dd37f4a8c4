#pragma once

// The host side of the ACF interfaces an AAX plug-in talks to, as far as the
// test host needs them: registration (component factory, collection, effect,
// component and property map descriptors), host services with a trace log,
// per instance a controller with an automation delegate, and the plain C++
// string, MIDI node and transport.
// Every object records what the plug-in asked of it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AAX.h"
#include "AAX_IACFAutomationDelegate.h"
#include "AAX_IACFCollection.h"
#include "AAX_IACFComponentDescriptor.h"
#include "AAX_IACFController.h"
#include "AAX_IACFEffectDescriptor.h"
#include "AAX_IACFPropertyMap.h"
#include "AAX_IACFViewContainer.h"
#include "AAX_IMIDINode.h"
#include "AAX_IString.h"
#include "AAX_ITransport.h"
#include "acfbaseapi.h"
#include "acfresult.h"

// ---- What registration records -------------------------------------------
struct FieldRecord
{
    enum Kind
    {
        kAudioIn,
        kAudioOut,
        kBufferLength,
        kPrivateData,
        kMidiNode,
        kMeters,
        kSideChainIn,
        kAuxOutputStem
    };
    FieldRecord(int32_t i, Kind k) : index(i), kind(k) {}
    int32_t index = -1;
    Kind kind = kPrivateData;
    int32_t size = 0;       // private data bytes
    int32_t nodeType = -1;  // MIDI node type
    std::string nodeName;
    uint32_t channelMask = 0;
};

struct ComponentRecord
{
    std::vector<FieldRecord> fields;                      // in declaration order
    std::vector<std::pair<int32_t, int32_t>> properties;  // in the order set
    void* renderProc = nullptr;
    bool hasInitProc = false;
    bool hasBackgroundProc = false;
    // The property's value, or fallback when it was not set.
    int32_t Property(int32_t id, int32_t fallback = -1) const;
    const FieldRecord* Field(int32_t index) const;
    int32_t FieldCount() const;  // highest declared index + 1
};

struct EffectRecord
{
    std::vector<std::string> names;
    std::vector<uint32_t> categories;
    std::vector<ComponentRecord> components;
    std::map<int, void*> procs;  // by procedure ID
};

struct Registration
{
    std::vector<std::string> packageNames;
    std::vector<std::string> manufacturerNames;
    uint32_t packageVersion = 0;
    std::vector<std::pair<std::string, EffectRecord>> effects;  // by effect ID
    // Makes the call with this name fail once ("AddName", "AddProperty", ...),
    // or throw out of the host once.
    std::string failCall;
    std::string throwCall;
    bool Fails(const char* call);
};

// ---- ACF plumbing -----------------------------------------------------------
// Reference counting for host objects: they start at 0, as the factory hands them out.
#define TEST_HOST_REFCOUNT                         \
    acfUInt32 ACFMETHODCALLTYPE AddRef() override  \
    {                                              \
        return ++mRefs;                            \
    }                                              \
    acfUInt32 ACFMETHODCALLTYPE Release() override \
    {                                              \
        const acfUInt32 left = --mRefs;            \
        if (left == 0)                             \
            delete this;                           \
        return left;                               \
    }                                              \
    std::atomic<acfUInt32> mRefs{0};

class HostString : public AAX_IString
{
public:
    uint32_t Length() const override { return static_cast<uint32_t>(mText.size()); }
    uint32_t MaxLength() const override { return 1024; }
    const char* Get() const override { return mText.c_str(); }
    void Set(const char* text) override { mText = text != nullptr ? text : ""; }
    AAX_IString& operator=(const AAX_IString& other) override
    {
        mText = other.Get();
        return *this;
    }
    AAX_IString& operator=(const char* text) override
    {
        Set(text);
        return *this;
    }
    std::string mText;
};

// The component factory the host interface object answers with; creates the
// description objects. The plug-in's unload counter must reach zero once
// every one of them is released.
class HostUnknown final : public IACFComponentFactory
{
public:
    explicit HostUnknown(Registration* registration) : mRegistration(registration) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override;
    ACFRESULT ACFMETHODCALLTYPE CreateComponent(const acfUID& compId, IACFUnknown* outer, const acfIID& iid,
                                                void** out) override;
    ACFRESULT ACFMETHODCALLTYPE CreateInstance(const acfCLSID&, IACFUnknown*, const acfIID&, void** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE GetClassFactory(const acfCLSID&, const acfIID&, void** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE FindDefinition(const acfUID&, const acfIID&, IACFDefinition** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE EnumDefinitions(const acfUID&, IACFEnumDefinitions** out) override
    {
        *out = nullptr;
        return ACF_E_NOTIMPL;
    }
    TEST_HOST_REFCOUNT
    Registration* mRegistration;
};

// ---- Host services ---------------------------------------------------------------
// The host's trace log: every message the plug-in traced, in order, for the
// whole process (a module keeps the services its first startup found).
std::vector<std::string> HostTraces();
void ClearHostTraces();

// ---- Per instance --------------------------------------------------------------
// A touch, set or release the plug-in sent the host (named apart from the
// tool's automation events, which tests may link beside it).
struct HostAutomationEvent
{
    enum Kind
    {
        kTouch,
        kSet,
        kRelease
    } kind;
    std::string id;
    double value = 0.0;
};

class HostTransport : public AAX_ITransport
{
public:
    AAX_Result GetCurrentTempo(double* bpm) const override
    {
        *bpm = tempo;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override
    {
        *n = 3;
        *d = 4;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying(bool* p) const override
    {
        *p = playing.load();
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTickPosition(int64_t* t) const override
    {
        *t = ticks;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentLoopPosition(bool* l, int64_t* s, int64_t* e) const override
    {
        *l = false;
        *s = 0;
        *e = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentNativeSampleLocation(int64_t* s) const override
    {
        *s = sample;
        return AAX_SUCCESS;
    }
    AAX_Result GetCustomTickPosition(int64_t*, int64_t) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetBarBeatPosition(int32_t*, int32_t*, int64_t*, int64_t) const override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result GetTicksPerQuarter(uint32_t* t) const override
    {
        *t = 960000;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTicksPerBeat(uint32_t* t) const override
    {
        *t = 960000;
        return AAX_SUCCESS;
    }
    AAX_Result GetTimelineSelectionStartPosition(int64_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetTimeCodeInfo(AAX_EFrameRate*, int32_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetFeetFramesInfo(AAX_EFeetFramesRate*, int64_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result IsMetronomeEnabled(int32_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetHDTimeCodeInfo(AAX_EFrameRate*, int64_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result RequestTransportStart() override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result RequestTransportStop() override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetTimelineSelectionEndPosition(int64_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetKeySignature(int64_t, uint32_t*) const override { return AAX_ERROR_UNIMPLEMENTED; }

    std::atomic<bool> playing{true};
    double tempo = 120.0;
    int64_t ticks = 0;
    int64_t sample = 0;
};

class HostTransportNode : public AAX_IMIDINode
{
public:
    explicit HostTransportNode(HostTransport* transport) : mTransport(transport) {}
    AAX_CMidiStream* GetNodeBuffer() override { return nullptr; }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket*) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_ITransport* GetTransport() override { return mTransport; }
    HostTransport* mTransport;
};

// One instance's controller and automation delegate. Set requests are queued;
// the host answers them when Pump runs, as a host does on its own thread.
class HostController final : public AAX_IACFController, public AAX_IACFAutomationDelegate
{
public:
    HostController(float sampleRate, uint32_t inputStem, uint32_t outputStem, IACFUnknown* effect = nullptr)
        : mSampleRate(sampleRate), mInputStem(inputStem), mOutputStem(outputStem), mEffect(effect)
    {
    }
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override;
    TEST_HOST_REFCOUNT

    // Controller
    AAX_Result GetEffectID(AAX_IString* id) const override
    {
        id->Set("com.ovrenta.cirrane");
        return AAX_SUCCESS;
    }
    AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override
    {
        *rate = mSampleRate;
        return AAX_SUCCESS;
    }
    AAX_Result GetInputStemFormat(AAX_EStemFormat* f) const override
    {
        *f = static_cast<AAX_EStemFormat>(mInputStem);
        return AAX_SUCCESS;
    }
    AAX_Result GetOutputStemFormat(AAX_EStemFormat* f) const override
    {
        *f = static_cast<AAX_EStemFormat>(mOutputStem);
        return AAX_SUCCESS;
    }
    AAX_Result GetSignalLatency(int32_t* n) const override
    {
        *n = latency;
        return AAX_SUCCESS;
    }
    AAX_Result GetCycleCount(AAX_EProperty, AAX_CPropertyValue*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetTODLocation(AAX_CTimeOfDay*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result SetSignalLatency(int32_t n) override
    {
        latency = n;
        ++latencyReports;
        return AAX_SUCCESS;
    }
    AAX_Result SetCycleCount(AAX_EProperty*, AAX_CPropertyValue*, int32_t) override { return AAX_SUCCESS; }
    AAX_Result PostPacket(AAX_CFieldIndex, const void*, uint32_t) override { return AAX_SUCCESS; }
    AAX_Result GetCurrentMeterValue(AAX_CTypeID, float*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetMeterPeakValue(AAX_CTypeID, float*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result ClearMeterPeakValue(AAX_CTypeID) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetMeterClipped(AAX_CTypeID, AAX_CBoolean*) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result ClearMeterClipped(AAX_CTypeID) const override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result GetMeterCount(uint32_t* n) const override
    {
        *n = 0;
        return AAX_SUCCESS;
    }
    AAX_Result GetNextMIDIPacket(AAX_CFieldIndex*, AAX_CMidiPacket*) override { return AAX_ERROR_UNIMPLEMENTED; }

    // Automation delegate
    AAX_Result RegisterParameter(AAX_CParamID id) override;
    AAX_Result UnregisterParameter(AAX_CParamID id) override;
    AAX_Result PostSetValueRequest(AAX_CParamID id, double value) const override;
    AAX_Result PostCurrentValue(AAX_CParamID, double) const override { return AAX_SUCCESS; }
    AAX_Result PostTouchRequest(AAX_CParamID id) override;
    AAX_Result PostReleaseRequest(AAX_CParamID id) override;
    AAX_Result GetTouchState(AAX_CParamID id, AAX_CBoolean* touched) override;

    // Takes the queued set requests (and the gesture record) out.
    std::vector<HostAutomationEvent> TakeRequests();
    std::vector<HostAutomationEvent> Events() const;
    std::vector<std::string> Registered() const;

    float mSampleRate;
    uint32_t mInputStem;
    uint32_t mOutputStem;
    IACFUnknown* mEffect;  // answers the GUI's query for the effect; not owned
    int32_t latency = 0;
    int latencyReports = 0;

private:
    mutable std::mutex mMutex;
    mutable std::vector<HostAutomationEvent> mEvents;  // every touch / set / release, in order
    mutable std::deque<HostAutomationEvent> mPending;  // set requests not answered yet
    std::vector<std::string> mRegistered;
    std::map<std::string, bool> mTouched;
};

// The host's view container around a native parent window. AAX names no
// Linux view type; the test host passes AAX_eViewContainer_Type_NULL and an
// X11 window id as the pointer, which the editor's X11 layer reads as its parent.
class HostViewContainer final : public AAX_IACFViewContainer
{
public:
    HostViewContainer(void* parent, HostController* controller) : mParent(parent), mController(controller) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override;
    // The SDK's wrapper keeps its reference on purpose when it lets go of a
    // container (a workaround for hosts that delete views twice), so the host
    // owns the container's lifetime and counting never deletes it.
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return ++mRefs; }
    acfUInt32 ACFMETHODCALLTYPE Release() override { return --mRefs; }
    std::atomic<acfUInt32> mRefs{0};
    int32_t GetType() override { return AAX_eViewContainer_Type_NULL; }
    void* GetPtr() override { return mParent; }
    AAX_Result GetModifiers(uint32_t* m) override
    {
        *m = 0;
        return AAX_SUCCESS;
    }
    AAX_Result SetViewSize(AAX_Point& size) override
    {
        requestedSize = size;
        return AAX_SUCCESS;
    }
    AAX_Result HandleParameterMouseDown(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result HandleParameterMouseDrag(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result HandleParameterMouseUp(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    void* mParent;
    HostController* mController;
    AAX_Point requestedSize;
};
