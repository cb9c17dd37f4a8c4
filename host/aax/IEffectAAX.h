#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AAX_CEffectParameters.h"
#include "framework/IEffectDriver.h"
#include "framework/IHostSink.h"
#include "framework/ITransportSource.h"

class AAX_CEffectGUI_Editor;
class IEffectBase;
struct CirraneRenderContext;

// The plug-in as an AAX host sees it: the SDK's effect-parameters object over
// one instance of the plug-in. It registers the parameters with the host,
// carries host changes in and editor gestures out, runs the render call,
// answers chunk requests with the saved state and transport queries from the
// host's transport.
//
// Threads: construction, EffectInit, chunk and parameter calls come on host
// threads; Render on the audio thread. The instance's mutex serialises them.
class IEffectAAX : public AAX_CEffectParameters, private ITransportSource, private IHostSink
{
public:
    // Longest render call a host makes. The instance is prepared for it once,
    // so every call, whatever its length, takes the same processing path and
    // the latency reported at initialisation holds.
    static constexpr int kMaxHostFrames = 1024;

    // Takes the instance; null is not allowed. Host's main thread.
    explicit IEffectAAX(std::unique_ptr<IEffectBase> plug);
    ~IEffectAAX() override;

    IEffectBase& Plug() { return *mPlug; }
    // The seam the editor bridge opens, idles and closes the editor through.
    IEffectDriver& Driver() { return mDriver; }
    // The host's identifier of base parameter index ("1" for 0); empty before EffectInit.
    std::string ParamId(int index) const;
    // The master-bypass parameter's identifier.
    static const char* BypassId();

    // ---- Host calls ----------------------------------------------------------
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
    AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const override;
    // A chunk the state rule refuses (IEffectBase::StateProblem) changes nothing:
    // AAX_ERROR_MALFORMED_CHUNK, with the reason in the host's log.
    AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
    AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, AAX_CBoolean* isEqual) const override;

    // Audio thread: one host block of this instance's context.
    void Render(const CirraneRenderContext& context);

    // The editor bridge showing this instance's editor, or null. User-interface thread.
    void SetEditorBridge(AAX_CEffectGUI_Editor* bridge) { mEditorBridge = bridge; }
    AAX_CEffectGUI_Editor* EditorBridge() const { return mEditorBridge; }

protected:
    // Refuses a rate the plug-in does not render (AAX_ERROR_ARGUMENT_OUT_OF_RANGE)
    // and missing or incomplete shipped data (AAX_ERROR_INVALID_INTERNAL_DATA),
    // with the reason in the host's log. Else registers the parameters, reads the
    // stem formats, prepares processing and reports the latency. Host's main thread.
    AAX_Result EffectInit() override;

private:
    // ---- The base's operations towards the host (the instance's host sink) ----
    // A gesture on parameter index begins / moves / ends: the host's touch,
    // set request and release for its identifier. Editor thread.
    void BeginEdit(int index) override;
    void SendEdit(int index, double normalized) override;
    void EndEdit(int index) override;
    // A value restored from a chunk: the host's set request.
    void InformParamChange(int index, double normalized) override;
    // The latency the instance prepared for, to the controller. Main thread.
    void LatencyChanged(int frames) override;
    // Asks the host's view to take the editor's new size. User-interface thread.
    void ResizeEditor(int width, int height) override;

    // The reason after the plug-in's name, in the host's trace log as critical,
    // or on stderr when the host offers no trace service. Host threads.
    void ReportRefusal(const std::string& reason) const;
    void RegisterParameters();
    void RegisterParameter(int index);
    // Audio thread, mutex held: the host's transport, read through the render
    // context; playing when the context has none.
    bool FillTransport(TransportInfo& info) override;
    // Returns true for the chunk ID of the saved state.
    bool IsStateChunk(AAX_CTypeID chunkId) const;

    std::unique_ptr<IEffectBase> mPlug;
    IEffectDriver mDriver;  // after mPlug: it drives the instance
    std::vector<std::string> mParamIds;
    // Copy of the bypass parameter's value for the audio thread, which must
    // not read the parameter while a host thread updates it.
    std::atomic<bool> mBypassed{false};
    // Read once at initialisation: a render call asks the host nothing.
    int mInputChannels = 0;
    int mOutputChannels = 0;
    // From the current render call's transport node; audio thread only.
    AAX_ITransport* mRenderTransport = nullptr;
    AAX_CEffectGUI_Editor* mEditorBridge = nullptr;
};
