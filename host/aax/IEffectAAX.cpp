// Construction, initialisation, parameter registration and the parameter
// paths of IEffectAAX.
#include "host/aax/IEffectAAX.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "AAX_CBinaryDisplayDelegate.h"
#include "AAX_CBinaryTaperDelegate.h"
#include "AAX_CHostServices.h"
#include "AAX_CLinearTaperDelegate.h"
#include "AAX_CNumberDisplayDelegate.h"
#include "AAX_CParameter.h"
#include "AAX_CString.h"
#include "AAX_CStringDisplayDelegate.h"
#include "AAX_CUnitDisplayDelegateDecorator.h"
#include "AAX_IController.h"
#include "editor/IGraphics.h"
#include "framework/IEffectBase.h"
#include "framework/IParam.h"
#include "host/aax/AaxCurveTaperDelegate.h"
#include "host/aax/AaxEditorGui.h"
#include "host/aax/AaxRenderContext.h"

namespace
{
// Given to integer parameters as well as continuous ones, whatever their range.
constexpr uint32_t kContinuousSteps = 128;
constexpr const char* kBypassName = "Master Bypass";
// The delegate takes the text for false first: not bypassed shows "on".
constexpr const char* kBypassOffText = "on";
constexpr const char* kBypassOnText = "bypass";

// An AAX stem format carries its channel count in the low 16 bits: stereo gives 2, None gives 0.
int ChannelCount(AAX_EStemFormat format)
{
    return static_cast<int>(static_cast<uint32_t>(format) & 0xFFFF);
}

// The caller chooses the taper, which maps the host's 0 to 1 onto the parameter's own range. The
// SDK parameter clones the delegates it is given, so the temporaries here need not outlive the
// call.
template <typename T>
std::unique_ptr<AAX_IParameter> NumberParameter(const std::string& id, const IParam& param,
                                                const AAX_ITaperDelegate<T>& taper)
{
    const AAX_CUnitDisplayDelegateDecorator<T> display(AAX_CNumberDisplayDelegate<T, 2>(),
                                                       AAX_CString(param.UnitText()));
    auto parameter = std::make_unique<AAX_CParameter<T>>(id.c_str(), AAX_CString(param.NameText()),
                                                         static_cast<T>(param.Default()), taper, display,
                                                         param.CanAutomate());
    parameter->SetNumberOfSteps(kContinuousSteps);
    parameter->SetType(AAX_eParameterType_Continuous);
    return parameter;
}

std::unique_ptr<AAX_IParameter> ListParameter(const std::string& id, const IParam& param)
{
    // Keyed by the parameter value each text stands for, not by its position in the list. If two
    // texts share a value, the later one wins.
    std::map<int32_t, AAX_CString> texts;
    for (int i = 0; i < param.DisplayTextCount(); ++i)
    {
        int value = 0;
        const char* text = param.DisplayTextAt(i, &value);
        texts[value] = AAX_CString(text != nullptr ? text : "");
    }
    auto parameter = std::make_unique<AAX_CParameter<int32_t>>(
        id.c_str(), AAX_CString(param.NameText()), static_cast<int32_t>(param.Default()),
        AAX_CLinearTaperDelegate<int32_t>(static_cast<int32_t>(param.Min()), static_cast<int32_t>(param.Max())),
        AAX_CStringDisplayDelegate<int32_t>(texts), param.CanAutomate());
    // One step for each text: a list of three texts gets three steps.
    parameter->SetNumberOfSteps(static_cast<uint32_t>(param.DisplayTextCount()));
    parameter->SetType(AAX_eParameterType_Discrete);
    return parameter;
}
}  // namespace

namespace
{
// This interface carries at most one side-chain input.
IEffectBase& WithOneSideChainAtMost(IEffectBase& plug)
{
    // Runs while the driver's constructor arguments are being evaluated, so the limit is in place
    // before the driver sees the instance.
    plug.LimitSideChainInputs(1);
    return plug;
}
}  // namespace

// The initialisers read mPlug, not the parameter, which is empty after the move. This relies on
// mPlug being declared before mDriver.
IEffectAAX::IEffectAAX(std::unique_ptr<IEffectBase> plug)
    : mPlug(std::move(plug)), mDriver(WithOneSideChainAtMost(*mPlug), ApiKind::kAax, "ProTools", mPlug->VendorVersion())
{
    // Both must be set before EffectInit calls Prepare, which reports the latency through the host
    // sink.
    mDriver.SetTransport(this);
    mDriver.SetHostSink(this);
}

// Defaulted here because the header only forward-declares IEffectBase, and deleting the instance
// needs the complete type. The driver is destroyed before the instance it refers to.
IEffectAAX::~IEffectAAX() = default;

const char* IEffectAAX::BypassId()
{
    return cDefaultMasterBypassID;
}

// An index outside the list gives an empty string, which the edit methods below take as nothing to
// send.
std::string IEffectAAX::ParamId(int index) const
{
    return index >= 0 && index < static_cast<int>(mParamIds.size()) ? mParamIds[static_cast<size_t>(index)]
                                                                    : std::string();
}

AAX_Result IEffectAAX::EffectInit()
{
    AAX_IController* controller = Controller();
    // A host that cannot tell its rate is refused as one whose rate is out of range.
    AAX_CSampleRate rate = 0.0f;
    if (controller == nullptr || controller->GetSampleRate(&rate) != AAX_SUCCESS)
        rate = 0.0f;
    // Checked before anything is registered or prepared, so a refused instance adds no parameters.
    if (const IEffectBase::Refusal refusal = mDriver.RefusalAt(rate))
    {
        ReportRefusal(refusal.reason);
        return refusal.kind == IEffectBase::Refusal::Kind::kSampleRate ? AAX_ERROR_ARGUMENT_OUT_OF_RANGE
                                                                       : AAX_ERROR_INVALID_INTERNAL_DATA;
    }
    RegisterParameters();
    AAX_EStemFormat input = AAX_eStemFormat_None;
    AAX_EStemFormat output = AAX_eStemFormat_None;
    if (controller != nullptr)
    {
        controller->GetInputStemFormat(&input);
        controller->GetOutputStemFormat(&output);
    }
    // The smaller count wins: a stereo stem on an instance with one input gives 1. Render does not
    // ask the controller again.
    mInputChannels = std::min(ChannelCount(input), mPlug->NInChannels());
    mOutputChannels = std::min(ChannelCount(output), mPlug->NOutChannels());
    // Reports the latency through LatencyChanged.
    mDriver.Prepare(rate, kMaxHostFrames, mInputChannels, mOutputChannels);
    return AAX_SUCCESS;
}

void IEffectAAX::ReportRefusal(const std::string& reason) const
{
    const std::string message = std::string(mPlug->EffectName()) + ": " + reason;
    // The message is passed as an argument to "%s", so a percent sign in the reason is printed and
    // not read as a format.
    if (AAX_CHostServices::Trace(AAX_eTracePriorityHost_Critical, "%s", message.c_str()) != AAX_SUCCESS)
        std::fprintf(stderr, "%s\n", message.c_str());
}

void IEffectAAX::RegisterParameters()
{
    // The SDK names no bypass until one is registered under its standard
    // identifier; registering it there is what lets the host's master bypass
    // find it.
    auto bypass = std::make_unique<AAX_CParameter<bool>>(
        BypassId(), AAX_CString(kBypassName), false, AAX_CBinaryTaperDelegate<bool>(),
        AAX_CBinaryDisplayDelegate<bool>(kBypassOffText, kBypassOnText), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    // The parameter manager takes ownership. The bypass is not entered in mParamIds, so its
    // updates never reach the driver as a plug-in parameter.
    mParameterManager.AddParameter(bypass.release());

    // Emptied first so that position i in the list stays parameter i if registration runs again.
    mParamIds.clear();
    for (int i = 0; i < mPlug->ParamCount(); ++i)
        RegisterParameter(i);
}

void IEffectAAX::RegisterParameter(int index)
{
    // Identifiers count from 1: index 0 becomes "1", index 11 becomes "12". Sixteen bytes hold any
    // 32-bit int.
    char id[16];
    std::snprintf(id, sizeof id, "%i", index + 1);
    // Added before the kind is looked at, so a parameter of kind kNone still takes its place and
    // later indices do not shift.
    mParamIds.emplace_back(id);
    const IParam& param = *mPlug->ParamAt(index);
    std::unique_ptr<AAX_IParameter> parameter;
    switch (param.Kind())
    {
    case ParamKind::kInteger:
        parameter = NumberParameter<int32_t>(
            id, param,
            AAX_CLinearTaperDelegate<int32_t>(static_cast<int32_t>(param.Min()), static_cast<int32_t>(param.Max())));
        break;
    case ParamKind::kDouble:
        parameter =
            NumberParameter<double>(id, param, AAX_CCurveTaperDelegate(param.Min(), param.Max(), param.Shape()));
        break;
    // Booleans go through the list form too, so the host shows the plug-in's own texts for their
    // values.
    case ParamKind::kBoolean:
    case ParamKind::kEnumerated: parameter = ListParameter(id, param); break;
    case ParamKind::kNone: return;
    }
    // An identifier already registered keeps its existing parameter, and the new object is freed
    // on return.
    if (parameter && mParameterManager.GetParameterByID(id) == nullptr)
        mParameterManager.AddParameter(parameter.release());
}

// Host changes arrive here: the SDK parameter is updated first, then the bypass copy or the
// driver.
AAX_Result IEffectAAX::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Read before the update, which would otherwise hide whether the value changed.
    const double previous = parameter->GetNormalizedValue();
    parameter->UpdateNormalizedValue(value);
    if (std::strcmp(id, BypassId()) == 0)
    {
        bool bypassed = false;
        parameter->GetValueAsBool(&bypassed);
        // Relaxed order is enough: the flag stands alone and publishes no other data to the audio
        // thread.
        mBypassed.store(bypassed, std::memory_order_relaxed);
    }
    // Automation, the host's controls, and the echo of the editor's own
    // edits, which the driver recognises and does not apply again.
    for (int i = 0; i < static_cast<int>(mParamIds.size()); ++i)
        if (mParamIds[static_cast<size_t>(i)] == id)
            mDriver.SetParameterNormalized(i, value, ParamSource::kHost);
    const AAX_Result result = mPacketDispatcher.SetDirty(id);
    // Only a real change counts: 0.5 sent over 0.5 leaves the counter as it was, 0.6 raises it by
    // one.
    if (previous != value)
        ++mNumPlugInChanges;
    return result;
}

void IEffectAAX::BeginEdit(int index)
{
    const std::string id = ParamId(index);
    if (!id.empty())
        TouchParameter(id.c_str());
}

// Only asks the host to set the value. The SDK parameter changes when the host answers through
// UpdateParameterNormalizedValue, where the driver recognises the echo.
void IEffectAAX::SendEdit(int index, double normalized)
{
    const std::string id = ParamId(index);
    if (!id.empty())
        SetParameterNormalizedValue(id.c_str(), normalized);
}

// Must follow each BeginEdit, or the host goes on treating the control as touched.
void IEffectAAX::EndEdit(int index)
{
    const std::string id = ParamId(index);
    if (!id.empty())
        ReleaseParameter(id.c_str());
}

// Sent without touch and release, since no user gesture surrounds a restored value.
void IEffectAAX::InformParamChange(int index, double normalized)
{
    SendEdit(index, normalized);
}

void IEffectAAX::LatencyChanged(int frames)
{
    if (AAX_IController* controller = Controller())
        controller->SetSignalLatency(frames);
}

AAX_Result IEffectAAX::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const
{
    if (data == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // Cleared first, so an instance field that is not filled below reads as null, which
    // CirraneRenderProc skips.
    std::memset(data, 0, size);
    // The instance field holds this object's address: the sizes are the pointer's.
    if (field == AaxField::kInstance && size >= sizeof(IEffectAAX*))  // NOLINT(bugprone-sizeof-expression)
    {
        // The SDK declares this call const, but Render needs a mutable instance.
        IEffectAAX* self = const_cast<IEffectAAX*>(this);
        std::memcpy(data, &self, sizeof self);  // NOLINT(bugprone-sizeof-expression)
    }
    return AAX_SUCCESS;
}

void IEffectAAX::ResizeEditor(int width, int height)
{
    // The request is dropped unless the editor exists, sits in a host container and has a bridge
    // to pass it on. A null editor simply casts to null.
    auto* editor = dynamic_cast<IGraphics*>(mPlug->Editor());
    if (editor != nullptr && editor->HostViewContainer() != nullptr && mEditorBridge != nullptr)
        mEditorBridge->ResizeView(width, height);
}
