/*
 * Plays the host's side of AAX registration and automation for tests, and records what a plug-in
 * does with it. The plug-in asks HostUnknown for descriptor objects by component id and fills them
 * in. The pieces are then copied upwards: a property map into a component, a component into an
 * effect, an effect into the Registration, so each must be complete before it is added to the
 * next. Every descriptor shares that one Registration, which can also make a chosen call fail or
 * throw. HostController separately logs parameter registration and automation requests under a
 * mutex, and a single process-wide services object gathers trace and assert messages.
 */
#include "tests/host/aax/AaxHostObjects.h"

#include <algorithm>
#include <stdexcept>

#include "AAX_IACFHostServices.h"
#include "AAX_UIDs.h"
#include "acfextras.h"
#include "acfresult.h"

namespace
{
// A QueryInterface answer: the interface pointer as the caller's type sees it,
// with a reference added.
template <typename Interface, typename Object>
ACFRESULT Answer(Object* self, void** out)
{
    // The conversion to the interface type must happen before the pointer becomes void*. An object
    // with several interface bases, such as HostController, can have a different address for each,
    // so storing self would give the caller the wrong vtable.
    Interface* face = self;
    *out = face;
    // This reference belongs to the caller, who must balance it with a Release.
    face->AddRef();
    return ACF_OK;
}

// Clears the output as well as returning the error, so a caller that skips the result finds null
// and not a stale pointer.
ACFRESULT Refuse(void** out)
{
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

// Properties are kept as pairs in the order they were added, with no check for a repeated id.
// Adding id 5 with value 1 and then with value 2 stores both pairs: GetProperty answers 1, and
// RemoveProperty drops both.
class HostPropertyMap final : public AAX_IACFPropertyMap
{
public:
    explicit HostPropertyMap(Registration* registration) : mRegistration(registration) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override
    {
        if (iid == IID_IACFUnknown || iid == IID_IAAXPropertyMapV1)
            return Answer<AAX_IACFPropertyMap>(this, out);
        return Refuse(out);
    }
    TEST_HOST_REFCOUNT
    AAX_CBoolean GetProperty(AAX_EProperty id, AAX_CPropertyValue* value) const override
    {
        // The first pair with the id wins. When there is none, the caller's value is left
        // untouched and only the false result tells.
        for (const auto& [key, v] : mProperties)
            if (key == id)
            {
                *value = v;
                return true;
            }
        return false;
    }
    AAX_Result AddProperty(AAX_EProperty id, AAX_CPropertyValue value) override
    {
        // The check comes before the pair is stored, so a call made to fail leaves the map as it
        // was. Fails can also throw, and the exception then passes through this method to the
        // plug-in.
        if (mRegistration->Fails("AddProperty"))
            return AAX_ERROR_INVALID_ARGUMENT;
        mProperties.emplace_back(id, value);
        return AAX_SUCCESS;
    }
    AAX_Result RemoveProperty(AAX_EProperty id) override
    {
        std::erase_if(mProperties, [id](const auto& p) { return p.first == id; });
        return AAX_SUCCESS;
    }
    Registration* mRegistration;
    std::vector<std::pair<int32_t, int32_t>> mProperties;
};

// Gathers one component's fields, render callback and properties in mRecord. The kinds of field
// that the record does not cover answer AAX_ERROR_UNIMPLEMENTED, so a plug-in that starts to use
// one gets an error instead of a field silently missing from the record.
class HostComponentDescriptor final : public AAX_IACFComponentDescriptor
{
public:
    explicit HostComponentDescriptor(Registration* registration) : mRegistration(registration) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override
    {
        if (iid == IID_IACFUnknown || iid == IID_IAAXComponentDescriptorV1)
            return Answer<AAX_IACFComponentDescriptor>(this, out);
        return Refuse(out);
    }
    TEST_HOST_REFCOUNT
    AAX_Result Clear() override
    {
        // Resets the whole record, so the callback and the properties go along with the fields.
        mRecord = {};
        return AAX_SUCCESS;
    }
    AAX_Result AddReservedField(AAX_CFieldIndex, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result AddAudioIn(AAX_CFieldIndex i) override { return Add(i, FieldRecord::kAudioIn); }
    AAX_Result AddAudioOut(AAX_CFieldIndex i) override { return Add(i, FieldRecord::kAudioOut); }
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex i) override { return Add(i, FieldRecord::kBufferLength); }
    AAX_Result AddSampleRate(AAX_CFieldIndex) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result AddClock(AAX_CFieldIndex) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result AddSideChainIn(AAX_CFieldIndex i) override { return Add(i, FieldRecord::kSideChainIn); }
    AAX_Result AddDataInPort(AAX_CFieldIndex, uint32_t, AAX_EDataInPortType) override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result AddAuxOutputStem(AAX_CFieldIndex i, int32_t, const char name[]) override
    {
        FieldRecord field{i, FieldRecord::kAuxOutputStem};
        // The name may be null, and a string must not be built from a null pointer.
        field.nodeName = name != nullptr ? name : "";
        return Add(field);
    }
    AAX_Result AddPrivateData(AAX_CFieldIndex i, int32_t size, uint32_t) override
    {
        FieldRecord field{i, FieldRecord::kPrivateData};
        field.size = size;
        return Add(field);
    }
    AAX_Result AddDmaInstance(AAX_CFieldIndex, AAX_IDma::EMode) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result AddMIDINode(AAX_CFieldIndex i, AAX_EMIDINodeType type, const char name[], uint32_t mask) override
    {
        FieldRecord field{i, FieldRecord::kMidiNode};
        field.nodeType = type;
        field.nodeName = name != nullptr ? name : "";
        field.channelMask = mask;
        return Add(field);
    }
    AAX_Result AddProcessProc_Native(AAX_CProcessProc proc, IACFUnknown* properties, AAX_CInstanceInitProc init,
                                     AAX_CBackgroundProc background, AAX_CSelector* outId) override
    {
        // The record has room for one callback, so a second call replaces the first one's pointer
        // and flags. The pointer is stored as void* and is not called here.
        mRecord.renderProc = reinterpret_cast<void*>(proc);
        mRecord.hasInitProc = init != nullptr;
        mRecord.hasBackgroundProc = background != nullptr;
        // The cast gives null for a null argument or for a map that this host did not create, and
        // the recorded properties then stay as they were. Otherwise the pairs are copied now, and
        // properties added to the map later do not reach the component.
        if (auto* map = dynamic_cast<HostPropertyMap*>(properties))
            mRecord.properties = map->mProperties;
        if (outId != nullptr)
            *outId = 1;
        return AAX_SUCCESS;
    }
    AAX_Result AddProcessProc_TI(const char[], const char[], IACFUnknown*, const char[], const char[],
                                 AAX_CSelector*) override
    {
        return AAX_ERROR_UNIMPLEMENTED;
    }
    AAX_Result AddMeters(AAX_CFieldIndex i, const AAX_CTypeID*, const uint32_t) override
    {
        return Add(i, FieldRecord::kMeters);
    }

    // Both overloads end in the one below, so every recorded field passes the same failure check.
    // A failure set for "AddField" therefore hits the next field of whatever kind, audio input or
    // private data alike.
    AAX_Result Add(AAX_CFieldIndex i, FieldRecord::Kind kind) { return Add(FieldRecord{i, kind}); }
    AAX_Result Add(const FieldRecord& field)
    {
        if (mRegistration->Fails("AddField"))
            return AAX_ERROR_INVALID_ARGUMENT;
        mRecord.fields.push_back(field);
        return AAX_SUCCESS;
    }
    Registration* mRegistration;
    ComponentRecord mRecord;
};

class HostEffectDescriptor final : public AAX_IACFEffectDescriptor
{
public:
    explicit HostEffectDescriptor(Registration* registration) : mRegistration(registration) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override
    {
        if (iid == IID_IACFUnknown || iid == IID_IAAXEffectDescriptorV1)
            return Answer<AAX_IACFEffectDescriptor>(this, out);
        return Refuse(out);
    }
    TEST_HOST_REFCOUNT
    AAX_Result AddComponent(IACFUnknown* component) override
    {
        // Null and foreign objects both come out of the cast as null and are refused, since only
        // this host's own descriptor has a record to read.
        auto* descriptor = dynamic_cast<HostComponentDescriptor*>(component);
        if (descriptor == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        // Copies the component as it stands; fields added to the descriptor afterwards do not show
        // up in the effect.
        mRecord.components.push_back(descriptor->mRecord);
        return AAX_SUCCESS;
    }
    AAX_Result AddName(const char* name) override
    {
        if (mRegistration->Fails("AddName"))
            return AAX_ERROR_INVALID_STRING_CONVERSION;
        mRecord.names.emplace_back(name);
        return AAX_SUCCESS;
    }
    AAX_Result AddCategory(uint32_t category) override
    {
        mRecord.categories.push_back(category);
        return AAX_SUCCESS;
    }
    AAX_Result AddCategoryBypassParameter(uint32_t, AAX_CParamID) override { return AAX_ERROR_UNIMPLEMENTED; }
    AAX_Result AddProcPtr(void* proc, AAX_CProcPtrID id) override
    {
        // Callbacks are keyed by id, so registering the same id again replaces the earlier
        // pointer.
        mRecord.procs[id] = proc;
        return AAX_SUCCESS;
    }
    // These three calls report success but keep nothing, so a test cannot learn from the record
    // whether they were made.
    AAX_Result SetProperties(IACFUnknown*) override { return AAX_SUCCESS; }
    AAX_Result AddResourceInfo(AAX_EResourceType, const char*) override { return AAX_SUCCESS; }
    AAX_Result AddMeterDescription(AAX_CTypeID, const char*, IACFUnknown*) override { return AAX_SUCCESS; }
    Registration* mRegistration;
    EffectRecord mRecord;
};

// The top of the registration. Unlike the component and effect descriptors it has no record of its
// own: names, version and effects go straight into the Registration, and so outlive this object.
class HostCollection final : public AAX_IACFCollection
{
public:
    explicit HostCollection(Registration* registration) : mRegistration(registration) {}
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override
    {
        // The collection interface derives from the plug-in definition interface, so the same
        // pointer can answer both ids.
        if (iid == IID_IACFUnknown || iid == IID_IAAXCollectionV1 || iid == IID_IACFPluginDefinition)
            return Answer<AAX_IACFCollection>(this, out);
        return Refuse(out);
    }
    TEST_HOST_REFCOUNT
    ACFRESULT ACFMETHODCALLTYPE DefineAttribute(const acfUID&, const acfUID&, const void*, acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE GetAttributeInfo(const acfUID&, acfUID*, acfUInt32*) override { return ACF_E_NOTIMPL; }
    ACFRESULT ACFMETHODCALLTYPE CopyAttribute(const acfUID&, const acfUID&, void*, acfUInt32) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT ACFMETHODCALLTYPE InitializePlugin(const acfUID&, acfUInt32, acfUInt32, const acfWChar*, const acfUID&,
                                                 const acfWChar*, acfUInt32, acfBool) override
    {
        return ACF_E_NOTIMPL;
    }
    AAX_Result AddEffect(const char* effectId, IACFUnknown* effect) override
    {
        auto* descriptor = dynamic_cast<HostEffectDescriptor*>(effect);
        if (descriptor == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        // The effect's record is copied here with its components inside, so this must be the last
        // step for an effect. A repeated effect id is stored as a further entry.
        mRegistration->effects.emplace_back(effectId, descriptor->mRecord);
        return AAX_SUCCESS;
    }
    AAX_Result SetManufacturerName(const char* name) override
    {
        mRegistration->manufacturerNames.emplace_back(name);
        return AAX_SUCCESS;
    }
    AAX_Result AddPackageName(const char* name) override
    {
        mRegistration->packageNames.emplace_back(name);
        return AAX_SUCCESS;
    }
    AAX_Result SetPackageVersion(uint32_t version) override
    {
        mRegistration->packageVersion = version;
        return AAX_SUCCESS;
    }
    AAX_Result SetProperties(IACFUnknown*) override { return AAX_SUCCESS; }
    Registration* mRegistration;
};

// A new object handed out with the asked-for interface, or deleted when it has none.
template <typename Object>
ACFRESULT Hand(Object* object, const acfIID& iid, void** out)
{
    // On success the reference added by QueryInterface is the caller's. On refusal nobody holds
    // one, so no Release would ever come and the object has to be deleted directly.
    const ACFRESULT result = object->QueryInterface(iid, out);
    if (result != ACF_OK)
        delete object;
    return result;
}

// One object for the process: the SDK never releases the services it holds,
// so counting never deletes it.
class HostServices final : public AAX_IACFHostServices_V3
{
public:
    ACFRESULT ACFMETHODCALLTYPE QueryInterface(const acfIID& iid, void** out) override
    {
        // One pointer to the newest interface answers the older ids as well, because each version
        // extends the one before.
        if (iid == IID_IACFUnknown || iid == IID_IAAXHostServicesV1 || iid == IID_IAAXHostServicesV2 ||
            iid == IID_IAAXHostServicesV3)
            return Answer<AAX_IACFHostServices_V3>(this, out);
        return Refuse(out);
    }
    acfUInt32 ACFMETHODCALLTYPE AddRef() override { return ++mRefs; }
    acfUInt32 ACFMETHODCALLTYPE Release() override { return --mRefs; }
    AAX_Result Assert(const char*, int32_t, const char* note) override { return Record(note); }
    AAX_Result Trace(int32_t, const char* message) override { return Record(message); }
    AAX_Result StackTrace(int32_t, int32_t, const char* message) override { return Record(message); }
    AAX_Result HandleAssertFailure(const char*, int32_t, const char* note, int32_t) const override
    {
        return Record(note);
    }

    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // tracing.
    std::vector<std::string> Traces() const
    {
        std::lock_guard lock(mMutex);
        return mTraces;
    }
    void Clear()
    {
        std::lock_guard lock(mMutex);
        mTraces.clear();
    }

private:
    // Const because HandleAssertFailure is const and records too, which is why the mutex and the
    // list are mutable.
    AAX_Result Record(const char* message) const
    {
        std::lock_guard lock(mMutex);
        mTraces.emplace_back(message != nullptr ? message : "");
        return AAX_SUCCESS;
    }

    std::atomic<acfUInt32> mRefs{0};
    mutable std::mutex mMutex;
    mutable std::vector<std::string> mTraces;
};

HostServices& TheHostServices()
{
    // Built on first use and shared by every HostUnknown, so messages from one test are still
    // there in the next until ClearHostTraces is called.
    static HostServices services;
    return services;
}
}  // namespace

std::vector<std::string> HostTraces()
{
    return TheHostServices().Traces();
}

void ClearHostTraces()
{
    TheHostServices().Clear();
}

int32_t ComponentRecord::Property(int32_t id, int32_t fallback) const
{
    // The first pair with the id wins, as in HostPropertyMap::GetProperty, so a test reads the
    // same value the plug-in would have read from the map.
    for (const auto& [key, value] : properties)
        if (key == id)
            return value;
    return fallback;
}

// The result points into the fields vector: it is valid only while the record lives and no field
// is added. Null means no field has that index.
const FieldRecord* ComponentRecord::Field(int32_t index) const
{
    for (const FieldRecord& field : fields)
        if (field.index == index)
            return &field;
    return nullptr;
}

int32_t ComponentRecord::FieldCount() const
{
    int32_t count = 0;
    // Counts slots up to the highest index, not the fields recorded. Indices 0, 1 and 4 give 5,
    // which leaves room for the gaps in an array indexed by field; no fields give 0.
    for (const FieldRecord& field : fields)
        count = std::max(count, field.index + 1);
    return count;
}

// Each setting works once. With failCall at "AddName", the first AddName gets true and fails, and
// the second goes through. When throwCall and failCall name the same call, its first use throws
// and its second returns true.
bool Registration::Fails(const char* call)
{
    if (throwCall == call)
    {
        // Must be cleared before the throw, or the next call of that name would throw again.
        throwCall.clear();
        throw std::runtime_error(std::string("host call ") + call + " failed");
    }
    if (failCall != call)
        return false;
    failCall.clear();
    return true;
}

ACFRESULT HostUnknown::QueryInterface(const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IACFComponentFactory)
        return Answer<IACFComponentFactory>(this, out);
    return Refuse(out);
}

ACFRESULT HostUnknown::CreateComponent(const acfUID& compId, IACFUnknown*, const acfIID& iid, void** out)
{
    *out = nullptr;
    // Each descriptor is new for each request and gets the same Registration, which must outlive
    // them all.
    if (compId == AAXCompID_AAXCollection)
        return Hand(new HostCollection(mRegistration), iid, out);
    if (compId == AAXCompID_AAXEffectDescriptor)
        return Hand(new HostEffectDescriptor(mRegistration), iid, out);
    if (compId == AAXCompID_AAXComponentDescriptor)
        return Hand(new HostComponentDescriptor(mRegistration), iid, out);
    if (compId == AAXCompID_AAXPropertyMap)
        return Hand(new HostPropertyMap(mRegistration), iid, out);
    // Does not go through Hand, which would delete the object on an unknown interface; this one is
    // static and must never be deleted.
    if (compId == AAXCompID_HostServices)
        return TheHostServices().QueryInterface(iid, out);
    return ACF_E_NOINTERFACE;  // the rest is optional
}

ACFRESULT HostController::QueryInterface(const acfIID& iid, void** out)
{
    // The unknown interface is always answered through the controller base, so repeated queries
    // give the same pointer. COM-style code compares these pointers to tell whether two interfaces
    // belong to one object.
    if (iid == IID_IACFUnknown || iid == IID_IAAXControllerV1)
        return Answer<AAX_IACFController>(this, out);
    if (iid == IID_IAAXAutomationDelegateV1)
        return Answer<AAX_IACFAutomationDelegate>(this, out);
    // The plug-in's own object answers for its parameters interface, and adds the reference
    // itself. Until mEffect is set, the request falls through to the refusal.
    if (mEffect != nullptr && iid == IID_IAAXEffectParametersV1)
        return mEffect->QueryInterface(iid, out);
    return Refuse(out);
}

AAX_Result HostController::RegisterParameter(AAX_CParamID id)
{
    std::lock_guard lock(mMutex);
    // A parameter registered twice is listed twice, so a test can notice it; unregistering removes
    // every entry with that id.
    mRegistered.emplace_back(id);
    return AAX_SUCCESS;
}

AAX_Result HostController::UnregisterParameter(AAX_CParamID id)
{
    std::lock_guard lock(mMutex);
    std::erase(mRegistered, std::string(id));
    return AAX_SUCCESS;
}

AAX_Result HostController::PostSetValueRequest(AAX_CParamID id, double value) const
{
    std::lock_guard lock(mMutex);
    HostAutomationEvent event{HostAutomationEvent::kSet, id, value};
    // The request goes into two lists: mEvents keeps the full history, and mPending holds what
    // TakeRequests has yet to hand out. No value is applied to the plug-in here.
    mEvents.push_back(event);
    mPending.push_back(event);
    return AAX_SUCCESS;
}

AAX_Result HostController::PostTouchRequest(AAX_CParamID id)
{
    std::lock_guard lock(mMutex);
    // Touches and releases enter only the history, so TakeRequests returns nothing but value
    // requests.
    mEvents.push_back({HostAutomationEvent::kTouch, id});
    mTouched[id] = true;
    return AAX_SUCCESS;
}

AAX_Result HostController::PostReleaseRequest(AAX_CParamID id)
{
    std::lock_guard lock(mMutex);
    mEvents.push_back({HostAutomationEvent::kRelease, id});
    // The touch state is a flag, not a count: after two touches, one release already ends it.
    mTouched[id] = false;
    return AAX_SUCCESS;
}

AAX_Result HostController::GetTouchState(AAX_CParamID id, AAX_CBoolean* touched)
{
    std::lock_guard lock(mMutex);
    *touched = mTouched[id];
    return AAX_SUCCESS;
}

std::vector<HostAutomationEvent> HostController::TakeRequests()
{
    std::lock_guard lock(mMutex);
    // Copying and clearing happen under one lock, so a request posted from another thread is
    // neither lost nor returned twice. After two posted values, the first call returns both in
    // order and the second returns none, while Events still shows them.
    std::vector<HostAutomationEvent> requests(mPending.begin(), mPending.end());
    mPending.clear();
    return requests;
}

std::vector<HostAutomationEvent> HostController::Events() const
{
    std::lock_guard lock(mMutex);
    return mEvents;
}

std::vector<std::string> HostController::Registered() const
{
    std::lock_guard lock(mMutex);
    return mRegistered;
}

ACFRESULT HostViewContainer::QueryInterface(const acfIID& iid, void** out)
{
    if (iid == IID_IACFUnknown || iid == IID_IAAXViewContainerV1)
        return Answer<AAX_IACFViewContainer>(this, out);
    return Refuse(out);
}
