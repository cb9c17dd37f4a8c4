/*
 * Runs a plug-in module the way a host would: load it, register it, create an effect from the
 * recorded factory procedure, render audio blocks and tear everything down. Registration fills a
 * record of effects and components; later steps take their procedures, stem formats and context
 * fields from that record instead of naming them here. An instance's context is a table of
 * pointers into the instance itself, so a render call only updates what those pointers lead to.
 * Load, creation and initialisation failures in the shared helpers and instance constructor
 * surface as exceptions.
 */
#include "tests/host/aax/AaxTestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "AAX_Callbacks.h"
#include "AAX_UIDs.h"
#include "acfextras.h"

namespace
{
// Only the first missing name is kept in error, so a later failure does not hide it.
template <typename Function>
void Resolve(void* handle, const char* name, Function& out, std::string& error)
{
    out = reinterpret_cast<Function>(dlsym(handle, name));
    if (out == nullptr && error.empty())
        error = std::string("missing entry point ") + name;
}

// A reference the host keeps on an object handed out with none.
template <typename Interface>
Interface* Query(IACFUnknown* unknown, const acfIID& iid)
{
    void* face = nullptr;
    if (unknown == nullptr || unknown->QueryInterface(iid, &face) != ACF_OK)
        return nullptr;
    // The cast from void* is valid only if Interface is the type iid stands for; callers must pass
    // a matching pair.
    return static_cast<Interface*>(face);
}

// at() throws for a layout outside the components; a negative one turns into a huge index and
// throws too.
const ComponentRecord& ComponentOf(const EffectRecord& effect, int layout)
{
    return effect.components.at(static_cast<size_t>(layout));
}

// Null falls back to the shared registration, which loads the module on first use. A registration
// passed in must already hold an effect, because front() on an empty vector is undefined.
const EffectRecord& EffectOf(const Registration* registration)
{
    return (registration != nullptr ? *registration : SharedRegistration()).effects.front().second;
}

// The caller owns one reference to the result and must release it. A missing factory procedure
// throws from at().
AAX_IACFEffectParameters* CreateEffect(const EffectRecord& effect)
{
    auto create = reinterpret_cast<AAXCreateObjectProc>(effect.procs.at(kAAX_ProcPtrID_Create_EffectParameters));
    AAX_IACFEffectParameters* parameters = Query<AAX_IACFEffectParameters>(create(), IID_IAAXEffectParametersV1);
    if (parameters == nullptr)
        throw std::runtime_error("the effect factory gave no effect parameters");
    return parameters;
}

// The controller starts at a count of 0, so AddRef gives the caller the one reference whose
// Release deletes it. It borrows effect without counting it.
HostController* ControllerFor(const ComponentRecord& component, float sampleRate, IACFUnknown* effect)
{
    auto* controller =
        new HostController(sampleRate, static_cast<uint32_t>(component.Property(AAX_eProperty_InputStemFormat)),
                           static_cast<uint32_t>(component.Property(AAX_eProperty_OutputStemFormat)), effect);
    controller->AddRef();
    return controller;
}
}  // namespace

AaxModule::AaxModule(const std::string& path)
{
    // RTLD_NOW makes unresolved functions fail here instead of in the middle of a test; RTLD_LOCAL
    // keeps the module's symbols from serving later loads.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        mError = dlerror();
        return;
    }
    Resolve(mHandle, "ACFStartup", mStartup, mError);
    Resolve(mHandle, "ACFShutdown", mShutdown, mError);
    Resolve(mHandle, "ACFRegisterPlugin", mRegisterPlugin, mError);
    Resolve(mHandle, "ACFRegisterComponent", mRegisterComponent, mError);
    Resolve(mHandle, "ACFGetClassFactory", mGetClassFactory, mError);
    Resolve(mHandle, "ACFCanUnloadNow", mCanUnloadNow, mError);
    Resolve(mHandle, "ACFGetSDKVersion", mGetSdkVersion, mError);
    // All or nothing: one missing entry point closes the module, so Loaded() implies that all the
    // function pointers are usable.
    if (!mError.empty())
    {
        dlclose(mHandle);
        mHandle = nullptr;
    }
}

AaxModule::~AaxModule()
{
    if (mHandle != nullptr)
        dlclose(mHandle);
}

ACFRESULT AaxModule::Register(Registration& out)
{
    // Our own reference keeps the host object alive across both calls, even if the module takes
    // and drops references in between.
    auto* host = new HostUnknown(&out);
    host->AddRef();
    ACFRESULT result = Startup(host);
    if (result == ACF_OK)
    {
        // Starting from null tells whether a definition came back, whatever the result code says.
        IACFPluginDefinition* definition = nullptr;
        result = RegisterPlugin(host, &definition);
        if (definition != nullptr)
            definition->Release();
    }
    host->Release();
    return result;
}

std::string AaxModulePath()
{
    return CIRRANE_AAX_MODULE;
}

AaxModule& SharedModule()
{
    // A failed load is remembered: the module object stays, and each later call throws the same
    // error without another attempt.
    static AaxModule module(AaxModulePath());
    if (!module.Loaded())
        throw std::runtime_error("cannot load the AAX module: " + module.Error());
    return module;
}

const Registration& SharedRegistration()
{
    static Registration registration;
    // The static result makes registration run once; a bad result is kept and throws again on
    // later calls. Requiring exactly one effect is what lets callers use front().
    static const ACFRESULT result = SharedModule().Register(registration);
    if (result != ACF_OK || registration.effects.size() != 1)
        throw std::runtime_error("the AAX module did not register one effect");
    return registration;
}

AaxInstance::AaxInstance(int layout, float sampleRate, const Registration* registration)
{
    const EffectRecord& effect = EffectOf(registration);
    const ComponentRecord& component = ComponentOf(effect, layout);
    mEffect = CreateEffect(effect);
    mController = ControllerFor(component, sampleRate, mEffect);
    // The low 16 bits of a stem format hold its channel count: 0x00010002 gives 2.
    mInputs = static_cast<int>(mController->mInputStem & 0xFFFF);
    mOutputs = static_cast<int>(mController->mOutputStem & 0xFFFF);
    // HostController has two ACF interface bases, so the cast states which one the effect
    // receives.
    if (mEffect->Initialize(static_cast<AAX_IACFController*>(mController)) != AAX_SUCCESS)
        throw std::runtime_error("the effect did not initialise");

    // The context: one pointer slot per field; private fields get a block of
    // their size that the instance resets.
    mContext.assign(static_cast<size_t>(component.FieldCount()), nullptr);
    // Sized once and not resized afterwards, because the context stores the addresses of these
    // arrays.
    mInPointers.assign(static_cast<size_t>(mInputs), nullptr);
    mOutPointers.assign(static_cast<size_t>(mOutputs), nullptr);
    for (const FieldRecord& field : component.fields)
    {
        // A reference, so assigning slot writes the context entry. FieldCount() is the highest
        // index plus one, which keeps this in range.
        void*& slot = mContext[static_cast<size_t>(field.index)];
        switch (field.kind)
        {
        case FieldRecord::kAudioIn: slot = mInPointers.data(); break;
        case FieldRecord::kAudioOut: slot = mOutPointers.data(); break;
        case FieldRecord::kBufferLength: slot = &mFrames; break;
        case FieldRecord::kMidiNode:
            // The cast to the interface comes before the conversion to void*, since the plug-in
            // reads the slot back as that interface. Other MIDI nodes get null.
            slot = field.nodeType == AAX_eMIDINodeType_Transport ? static_cast<AAX_IMIDINode*>(&mTransportNode)
                                                                 : nullptr;
            if (slot != nullptr)
                mTransportField = field.index;
            break;
        case FieldRecord::kPrivateData:
        {
            // Rounds up to whole 8-byte words for alignment: 12 bytes give (12 + 7) / 8 = 2 words.
            // The non-zero fill shows up state that the reset leaves unset. Growing the outer
            // vector moves the blocks without changing their data addresses.
            mPrivateBlocks.emplace_back((static_cast<size_t>(field.size) + 7) / 8, 0xA5A5A5A5A5A5A5A5ull);
            slot = mPrivateBlocks.back().data();
            mEffect->ResetFieldData(field.index, slot, static_cast<uint32_t>(field.size));
            break;
        }
        // Meter, side chain and auxiliary output fields keep their null slot.
        default: break;
        }
    }
    mRenderProc = reinterpret_cast<void (*)(void* const[], const void*)>(component.renderProc);
}

// The controller goes last, as the effect may still use it while it uninitialises.
AaxInstance::~AaxInstance()
{
    mEffect->Uninitialize();
    mEffect->Release();
    mController->Release();
}

// Hands back the status where the constructor would throw, and builds no context. A failing
// factory still throws.
AAX_Result AaxInstance::Initialise(int layout, float sampleRate, const Registration* registration)
{
    const EffectRecord& effect = EffectOf(registration);
    AAX_IACFEffectParameters* parameters = CreateEffect(effect);
    HostController* controller = ControllerFor(ComponentOf(effect, layout), sampleRate, parameters);
    const AAX_Result result = parameters->Initialize(static_cast<AAX_IACFController*>(controller));
    parameters->Uninitialize();
    parameters->Release();
    controller->Release();
    return result;
}

// Does nothing when the component declared no transport node.
void AaxInstance::RemoveTransportNode()
{
    if (mTransportField >= 0)
        mContext[static_cast<size_t>(mTransportField)] = nullptr;
}

void AaxInstance::Render(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, size_t offset,
                         int frames)
{
    // The context holds plain float pointers for input as well, hence the const_cast. Both loops
    // rewrite the arrays on each call because the buffers and offset may change.
    for (int c = 0; c < mInputs; ++c)
        mInPointers[static_cast<size_t>(c)] = const_cast<float*>(in[static_cast<size_t>(c)].data()) + offset;
    for (int c = 0; c < mOutputs; ++c)
        mOutPointers[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data() + offset;
    mFrames = frames;
    void* const contexts[] = {mContext.data()};
    // The procedure takes a begin and end pointer over a list of instance contexts; this list has
    // one entry.
    mRenderProc(contexts, contexts + 1);
    mTransport.sample += frames;
}

std::vector<std::vector<float>> AaxInstance::RenderSignal(const std::vector<std::vector<float>>& in,
                                                          const std::function<int()>& nextLength,
                                                          const std::function<void(size_t)>& beforeCall)
{
    // Needs at least one input channel, and its length stands for all of them.
    const size_t total = in.front().size();
    std::vector<std::vector<float>> out(static_cast<size_t>(mOutputs), std::vector<float>(total, 0.0f));
    for (size_t done = 0; done < total;)
    {
        // With 1000 frames in total and a length of 512, the calls get 512 and then 488.
        // nextLength must return a positive number, or done would not advance.
        const int frames = static_cast<int>(std::min<size_t>(static_cast<size_t>(nextLength()), total - done));
        if (beforeCall)
            beforeCall(done);
        Render(in, out, done, frames);
        done += static_cast<size_t>(frames);
    }
    return out;
}

void AaxInstance::Pump()
{
    // The loop walks a list already taken from the queue, so requests posted while answering wait
    // for the next Pump.
    for (const HostAutomationEvent& request : mController->TakeRequests())
        mEffect->UpdateParameterNormalizedValue(request.id.c_str(), request.value, AAX_eUpdateSource_Unspecified);
}

AAX_Result AaxInstance::Update(const char* id, double normalized)
{
    return mEffect->UpdateParameterNormalizedValue(id, normalized, AAX_eUpdateSource_Unspecified);
}

std::string AaxInstance::ValueString(const char* id)
{
    HostString text;
    // The marker lets a test tell a failed call from an empty display text.
    if (mEffect->GetParameterValueString(id, &text, 64) != AAX_SUCCESS)
        return "<none>";
    return text.mText;
}

AaxEditorHost::AaxEditorHost(AaxInstance& instance) : mInstance(instance)
{
    const EffectRecord& effect = SharedRegistration().effects.front().second;
    auto create = reinterpret_cast<AAXCreateObjectProc>(effect.procs.at(kAAX_ProcPtrID_Create_EffectGUI));
    mGui = Query<AAX_IACFEffectGUI>(create(), IID_IAAXEffectGUIV1);
    if (mGui == nullptr)
        throw std::runtime_error("the GUI factory gave no effect GUI");
    HostController& controller = instance.Controller();
    // The GUI gets a controller of its own that can also answer its query for the effect. That
    // pointer is not counted, so the instance must outlive this object.
    mController =
        new HostController(controller.mSampleRate, controller.mInputStem, controller.mOutputStem, &instance.Effect());
    mController->AddRef();
    mGui->Initialize(static_cast<AAX_IACFController*>(mController));
}

// The view is detached while the GUI is still initialised, and the controller is released only
// after the GUI.
AaxEditorHost::~AaxEditorHost()
{
    CloseView();
    mGui->Uninitialize();
    mGui->Release();
    mController->Release();
}

// Closing first detaches the GUI from the old container before make_unique's result replaces and
// deletes it.
void AaxEditorHost::OpenView(void* parent)
{
    CloseView();
    mView = std::make_unique<HostViewContainer>(parent, &mInstance.Controller());
    mGui->SetViewContainer(static_cast<AAX_IACFViewContainer*>(mView.get()));
}

void AaxEditorHost::CloseView()
{
    if (mView == nullptr)
        return;
    // The GUI must let go first: the container's reference count does not keep it alive, and
    // reset() deletes it at once.
    mGui->SetViewContainer(nullptr);
    mView.reset();
}
