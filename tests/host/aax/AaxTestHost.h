#pragma once

// A host of the tests' own that loads the built AAX module with dlopen and
// talks to it only through its exported entry points and the ACF interfaces.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AAX_IACFEffectGUI.h"
#include "AAX_IACFEffectParameters.h"
#include "tests/host/aax/AaxHostObjects.h"

class AaxModule
{
public:
    // The module as a host loads it: RTLD_NOW | RTLD_LOCAL. Loaded() tells.
    explicit AaxModule(const std::string& path);
    ~AaxModule();
    AaxModule(const AaxModule&) = delete;
    AaxModule& operator=(const AaxModule&) = delete;

    bool Loaded() const { return mHandle != nullptr; }
    const std::string& Error() const { return mError; }

    ACFRESULT Startup(IACFUnknown* host) { return mStartup(host); }
    ACFRESULT Shutdown(IACFUnknown* host) { return mShutdown(host); }
    ACFRESULT RegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out) { return mRegisterPlugin(host, out); }
    ACFRESULT RegisterComponent(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out)
    {
        return mRegisterComponent(host, index, out);
    }
    ACFRESULT GetClassFactory(IACFUnknown* host, const acfCLSID& clsid, const acfIID& iid, void** out)
    {
        return mGetClassFactory(host, clsid, iid, out);
    }
    ACFRESULT CanUnloadNow(IACFUnknown* host) { return mCanUnloadNow(host); }
    ACFRESULT GetSDKVersion(acfUInt64* version) { return mGetSdkVersion(version); }

    // Startup, registration into out with a fresh host object, the returned
    // plug-in definition released. The registration's result.
    ACFRESULT Register(Registration& out);

private:
    void* mHandle = nullptr;
    std::string mError;
    ACFRESULT (*mStartup)(IACFUnknown*) = nullptr;
    ACFRESULT (*mShutdown)(IACFUnknown*) = nullptr;
    ACFRESULT (*mRegisterPlugin)(IACFUnknown*, IACFPluginDefinition**) = nullptr;
    ACFRESULT (*mRegisterComponent)(IACFUnknown*, acfUInt32, IACFComponentDefinition**) = nullptr;
    ACFRESULT (*mGetClassFactory)(IACFUnknown*, const acfCLSID&, const acfIID&, void**) = nullptr;
    ACFRESULT (*mCanUnloadNow)(IACFUnknown*) = nullptr;
    ACFRESULT (*mGetSdkVersion)(acfUInt64*) = nullptr;
};

// The built module's path, and the module loaded and registered once per test binary.
std::string AaxModulePath();
AaxModule& SharedModule();
const Registration& SharedRegistration();

// One effect instance as a host drives it: created by the effect's factory,
// initialised with a controller for the layout and rate, its private context
// fields reset, then rendered through the component's render procedure.
class AaxInstance
{
public:
    // layout: index of the component (0 mono in, 1 stereo in). registration:
    // the module's, SharedRegistration() when null.
    AaxInstance(int layout, float sampleRate, const Registration* registration = nullptr);
    ~AaxInstance();
    // What the host's initialisation of a new instance returns, as the
    // constructor makes one; the instance is uninitialised and released again.
    static AAX_Result Initialise(int layout, float sampleRate, const Registration* registration = nullptr);
    AaxInstance(const AaxInstance&) = delete;
    AaxInstance& operator=(const AaxInstance&) = delete;

    AAX_IACFEffectParameters& Effect() { return *mEffect; }
    HostController& Controller() { return *mController; }
    HostTransport& Transport() { return mTransport; }
    int Inputs() const { return mInputs; }
    int Outputs() const { return mOutputs; }
    int32_t ReportedLatency() const { return mController->latency; }

    // One render call of frames (at most 1024); in holds Inputs() channels of
    // at least frames samples from offset. Writes Outputs() channels at offset.
    void Render(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, size_t offset,
                int frames);
    // A whole signal in calls whose lengths nextLength gives (cut at the end).
    std::vector<std::vector<float>> RenderSignal(const std::vector<std::vector<float>>& in,
                                                 const std::function<int()>& nextLength,
                                                 const std::function<void(size_t frame)>& beforeCall = {});
    // The host answering every queued set request: UpdateParameterNormalizedValue.
    void Pump();
    // The host leaves the context's transport node empty from the next render call on.
    void RemoveTransportNode();
    // The host setting a parameter, as automation does.
    AAX_Result Update(const char* id, double normalized);
    // The parameter's display text for its current value.
    std::string ValueString(const char* id);

private:
    AAX_IACFEffectParameters* mEffect = nullptr;
    HostController* mController = nullptr;
    HostTransport mTransport;
    HostTransportNode mTransportNode{&mTransport};
    void (*mRenderProc)(void* const[], const void*) = nullptr;
    std::vector<void*> mContext;
    int mTransportField = -1;
    std::vector<std::vector<uint64_t>> mPrivateBlocks;
    std::vector<float*> mInPointers;
    std::vector<float*> mOutPointers;
    int32_t mFrames = 0;
    int mInputs = 0;
    int mOutputs = 0;
};

// The editor bridge of an instance, made by the GUI factory.
class AaxEditorHost
{
public:
    explicit AaxEditorHost(AaxInstance& instance);
    ~AaxEditorHost();
    AAX_IACFEffectGUI& Gui() { return *mGui; }
    // The host opening its window: a view container around parent.
    void OpenView(void* parent);
    void CloseView();
    HostViewContainer* View() { return mView.get(); }

private:
    AaxInstance& mInstance;
    AAX_IACFEffectGUI* mGui = nullptr;
    HostController* mController = nullptr;
    std::unique_ptr<HostViewContainer> mView;
};
