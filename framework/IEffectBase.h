#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/BypassDelay.h"
#include "framework/ChannelConfig.h"
#include "framework/ChannelRecords.h"
#include "framework/FileChoice.h"
#include "framework/HostKind.h"
#include "framework/IEditorParams.h"
#include "framework/IEditorView.h"
#include "framework/IHostSink.h"
#include "framework/IParam.h"
#include "framework/ParamSource.h"
#include "framework/ITransportSource.h"
#include "framework/PresetSlot.h"
#include "framework/RecursiveMutex.h"
#include "framework/StateBuffer.h"
#include "framework/TransportInfo.h"

class EffectEditorParams;
class FileLoadThread;

// Host-neutral core of a plug-in: identity, parameters, channel records through
// which host buffers reach ProcessBlock, processing settings, bypass, saved
// state, presets, host identification and the editor. The plug-in class derives
// from it and overrides the hooks; host adapters, tools and tests drive it
// through IEffectDriver, and its editor reaches it through EditorParams().
//
// Threads: the render call (audio thread), host parameter and state calls (host
// threads) and the editor (user-interface thread) are serialised by Mutex().
// The dispatch operations expect the caller to hold it for the whole block.
class IEffectBase
{
public:
    static constexpr int kMaxNameLength = 127;

    // Four-character codes as MakeFourCC gives them. channels: "I-O-S" layouts.
    IEffectBase(int nParams, const char* channels, int nPresets, const char* effectName, const char* productName,
                const char* mfrName, int vendorVersion, uint32_t uniqueId, uint32_t mfrId, int latency, bool doesMidi,
                ApiKind api);
    IEffectBase(const IEffectBase&) = delete;
    IEffectBase& operator=(const IEffectBase&) = delete;
    // Deletes the editor first.
    virtual ~IEffectBase();

    // ---- Hooks -------------------------------------------------------------
    // Main thread, may allocate: prepares processing for SampleRate(),
    // BlockSize() (the largest run) and the channel counts, reports the
    // latency and ends restarted. Default: RestartProcessing under the mutex.
    virtual void PrepareProcessing();
    // Audio thread, mutex held: clears the processing state as a start of
    // playback needs it. Allocates nothing, calls nothing into the host.
    // Default: nothing.
    virtual void RestartProcessing() noexcept;
    // Parameter index has a new value; runs with the mutex held. Default: takes
    // and releases the mutex.
    virtual void ParameterChanged(int index);
    // Audio thread, mutex held. inputs/outputs are the slot arrays; a slot may be
    // read only when InputConnected/OutputConnected says so. Default: output i
    // copies input i, or is silent beyond the inputs.
    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
    // Why an instance refuses to run, as RefusalAt tells it.
    struct Refusal
    {
        enum class Kind
        {
            kNone,
            kSampleRate,   // the rate is outside what the plug-in renders
            kMissingData,  // shipped data (an HRTF set) is missing, incomplete or damaged
        };
        Kind kind = Kind::kNone;
        std::string reason;  // one line, without the plug-in's name; empty for kNone
        explicit operator bool() const { return kind != Kind::kNone; }
    };
    // Why this instance cannot render at sampleRate (Hz); hosts and tools refuse
    // such an instance rather than run it. Any thread after construction: reads
    // only what construction set. Default: no refusal.
    virtual Refusal RefusalAt(double sampleRate) const;

    // ---- Queries -----------------------------------------------------------
    IParam* ParamAt(int index);
    const IParam* ParamAt(int index) const;
    int ParamCount() const { return static_cast<int>(mParams.size()); }
    double SampleRate() const { return mSampleRate; }
    int BlockSize() const { return mBlockSize; }
    int LatencyFrames() const { return mLatency; }
    // Record counts: these only shrink, when a host announces fewer channels.
    int NInChannels() const { return mNumInputs; }
    int NOutChannels() const { return mNumOutputs; }
    int NSideChainInputs() const { return mSideChainInputs; }
    bool InputConnected(int i) const;
    bool OutputConnected(int i) const;
    // The slot arrays keep their construction sizes (largest layout).
    int InputSlotCount() const { return static_cast<int>(mInputSlots.size()); }
    int OutputSlotCount() const { return static_cast<int>(mOutputSlots.size()); }
    double* InputSlot(int i) const;
    double* OutputSlot(int i) const;
    const std::vector<ChannelConfig>& ChannelConfigs() const { return mChannelConfigs; }
    const BypassDelay* Bypass() const { return mBypassDelay.get(); }

    const char* EffectName() const { return mEffectName.c_str(); }
    const char* ProductName() const { return mProductName.c_str(); }
    const char* ManufacturerName() const { return mManufacturerName.c_str(); }
    uint32_t UniqueId() const { return mUniqueId; }
    uint32_t ManufacturerId() const { return mManufacturerId; }
    // major << 16 | minor << 8 | revision
    int VendorVersion() const { return mVendorVersion; }
    bool DoesMidi() const { return mDoesMidi; }

    RecursiveMutex& Mutex() { return mMutex; }

    // ---- For the plug-in class --------------------------------------------
    // Also restarts the bypass delay at the new length and tells the host sink.
    virtual void ChangeLatency(int n);
    // Caps the side-chain input count (an interface that carries fewer).
    void LimitSideChainInputs(int maxInputs);
    // Length of the bypass crossfade: 21 ms at 48 kHz.
    static constexpr int kBypassFadeFrames = 1024;
    bool Bypassed() const { return mBypassed; }

    // ---- The editor --------------------------------------------------------
    // The in-process face the plug-in's editor is built on. Owned by the base,
    // valid for its life.
    IEditorParams& EditorParams();
    // Takes ownership. Under the mutex: shows every parameter, prepares the back
    // buffer, stores the editor (replacing an earlier one). Null is ignored.
    virtual void AttachEditor(std::unique_ptr<IEditorView> editor);
    IEditorView* Editor() { return mEditor.get(); }

    // ---- State and presets -------------------------------------------------
    // Bounds of a state a host or a file hands over, in bytes.
    static constexpr int kMinStateBytes = 8;
    static constexpr int kMaxStateBytes = 4096;
    // Default: SerializeParams.
    virtual bool SaveState(StateBuffer& state);
    // Default: UnserializeParams. Position after the last value read, or -1 when short.
    virtual int LoadState(const StateBuffer& state, int startPos);
    // True when the values from startPos (counted in doubles) match the current
    // ones to 1e-5 in single precision; fewer values than parameters never match.
    virtual bool StateEquals(const StateBuffer& data, int startPos);
    // Under the mutex: every value as a little-endian double, in index order.
    bool SerializeParams(StateBuffer& state);
    // Under the mutex: values clamped into range (a non-finite one is skipped),
    // then ParameterChanged for every parameter.
    int UnserializeParams(const StateBuffer& state, int startPos);
    // The rule every restore from outside follows (host chunk, state file): why
    // state cannot be restored, as a phrase to follow its name ("is empty"), or
    // empty when it can. kMinStateBytes to kMaxStateBytes bytes of whole 8-byte
    // values, each value read for a parameter finite and within its range.
    std::string StateProblem(const StateBuffer& state) const;
    // Fills count uninitialised slots with the current state under name ("Empty" when null).
    void FillPresets(const char* name, int count);
    int PresetCount() const { return static_cast<int>(mPresets.size()); }
    const PresetSlot* PresetAt(int i) const;

    // ---- A data file the user chooses (the measured set) ---------------------
    // Loads path (empty: the shipped data) and installs it between two runs.
    // Not the audio thread: reads files and allocates; the mutex is taken only
    // for the swap. The problem line, empty when installed. Default: refused.
    virtual std::string ChooseFile(const std::string& path);
    // Any thread. Default: nothing to choose.
    virtual FileChoice ChosenFile() const;
    virtual bool TakesFiles() const { return false; }
    // Main or editor thread, once: the thread that carries RequestFile out
    // (a FileLoadThread). done, when set, runs on it after each load.
    void StartFileLoader(std::function<void(const FileChoice&)> done = {});
    // Ends the loader thread (the plug-in class's destructor, before its own
    // members go). Main thread.
    void StopFileLoader();
    // Any thread, the audio thread included, once StartFileLoader ran:
    // ChooseFile on the loader thread. False when not taken now.
    bool RequestFile(const char* path, size_t length);
    bool FileLoadBusy() const;
    // One line for the host's log, through the host sink. Not the audio thread.
    void LogToHost(const std::string& line);

    // ---- Host and transport ------------------------------------------------
    HostKind HostType() const { return mHost; }
    int HostVersion() const { return mHostVersion; }
    ApiKind ApiType() const { return mApi; }
    // Implemented by the adapter: fills what the host supplies, returns true.
    // Default: asks the transport source when one is set, else leaves the presets
    // and returns true.
    virtual bool FillTimeInfo(TransportInfo& info);
    // Audio thread, mutex held: RestartProcessing when the transport has just started.
    void CheckTransportStart();
    // Audio thread: flags side-chain inputs that merely repeat a main input (one host only).
    void MarkDuplicateSideChains(int frames);
    // Audio thread: whether the host transport runs.
    bool TransportPlaying();
    // Bus labels "main input", "sc input", "output" (every interface but the first).
    void LabelChannels();
    const std::vector<std::string>& InputBusLabels() const { return mInputBusLabels; }
    const std::vector<std::string>& OutputBusLabels() const { return mOutputBusLabels; }

private:
    // The driver is the one caller of what follows; the in-process editor face
    // carries the editor's gestures; tests of each dispatch step's rules drive
    // the steps one at a time.
    friend class IEffectDriver;
    friend class EffectEditorParams;
    friend class DispatchSteps;

    // ---- Settings (not locked: the driver serialises them) -----------------
    // Stores the rate; the driver calls PrepareProcessing afterwards.
    void ChangeSampleRate(double rate) { mSampleRate = rate; }
    // A new size resizes and clears every channel's scratch; the same size keeps it.
    void ChangeBlockSize(int n);
    void SetHost(const char* name, int version);
    void SetApiKind(ApiKind api) { mApi = api; }
    // Not owned; null removes them. Main thread, before processing starts.
    void SetTransportSource(ITransportSource* source) { mTransportSource = source; }
    void SetHostSink(IHostSink* sink) { mHostSink = sink; }

    // ---- Processing dispatch, per block, mutex held ------------------------
    // Cuts the channel lists to what the host announces; they never grow back.
    void ApplyHostChannelCounts(int inputs, int outputs, int sideChain);
    // Ranges are clipped to the lists. An unconnected channel's slot points at its scratch.
    void MarkInputsConnected(int first, int count, bool connected);
    void MarkOutputsConnected(int first, int count, bool connected);
    // hostInputs holds one buffer per connected channel of the range, in order;
    // a null buffer reads as silence, and so does a NaN or infinite sample, so
    // one bad sample cannot poison the engine's history.
    void BindInputs(int first, int count, const float* const* hostInputs, int frames);
    void BindInputs(int first, int count, const double* const* hostInputs, int frames);
    void BindOutputs(int first, int count, float* const* hostOutputs);
    void BindOutputs(int first, int count, double* const* hostOutputs);
    // The bypass state for the blocks that follow. crossfade false: takes
    // effect at once (the first block after a prepare); true: the output moves
    // between processed and bypassed over kBypassFadeFrames.
    void SetBypassed(bool bypassed, bool crossfade);
    // The inputs through the bypass delay (every block, bypassed or not, so the
    // line always holds the latest input), ProcessBlock (also while bypassed: the
    // engine stays current, so leaving bypass never replays old audio), the
    // bypass crossfade, then the connected outputs back to the host's buffers.
    // Frames beyond BlockSize() are not processed: the host receives silence there.
    void RunProcessBlock(int frames);
    // Once, during the driver's construction, after marking the channels
    // connected: a delay of LatencyFrames() over the channel lists, when there are inputs.
    void CreateBypassDelay();

    // ---- Parameter flow ----------------------------------------------------
    // Under the mutex: one change of parameter index, from a plain value or a
    // normalised position. The value is set once, then ParameterChanged, then
    // the editor is shown the new value once (after an editor edit only when
    // the stored value's position differs from the control's, as rounding makes
    // it); an editor edit also goes to the host (SendHostEdit). A host change
    // that gives the value of one of the editor's edits the host has not
    // echoed yet is that echo, and is not applied again; any other host change
    // forgets those edits. An index out of range or a non-finite value is
    // ignored. True when the change was applied.
    bool ChangeParameter(int index, double value, bool normalized, ParamSource source);
    // The adapter's side of a user gesture and of restored values. Default:
    // the host sink's, when one is set. SendHostEdit runs with the mutex held;
    // InformHostOfParamChange without it.
    virtual void BeginHostEdit(int index);
    virtual void SendHostEdit(int index, double normalized);
    virtual void EndHostEdit(int index);
    virtual void InformHostOfParamChange(int index, double normalized);
    // Implemented by the adapter. Default: the sink's.
    virtual void ResizeEditor(int width, int height);
    // Shows every plain value on the editor; the editor is called without the mutex.
    void RefreshEditorValues();
    // A state from outside: refused by StateProblem, else LoadState at 0, each
    // parameter's position pushed back through InformHostOfParamChange and the
    // editor refreshed. The problem phrase, empty when restored.
    std::string RestoreState(const StateBuffer& state);

    template <typename Sample>
    void BindInputsFrom(int first, int count, const Sample* const* hostInputs, int frames);
    void BindOutputsTo(int first, int count, float* const* floatOutputs, double* const* doubleOutputs);
    void ConvertOutputs(int frames);
    void DelayInputs(int frames);
    void MixBypass(int frames);
    int FramesInScratch(int frames) const;

    // First member, so destroyed last: the editor, deleted before it, may still take it.
    RecursiveMutex mMutex;
    std::vector<ChannelConfig> mChannelConfigs;
    std::string mEffectName;
    std::string mProductName;
    std::string mManufacturerName;
    uint32_t mUniqueId;
    uint32_t mManufacturerId;
    int mVendorVersion;
    ApiKind mApi;
    HostKind mHost = HostKind::kUninitialized;
    int mHostVersion = 0;
    bool mDoesMidi;
    double mSampleRate = 44100.0;
    int mBlockSize = 0;
    int mLatency;
    std::unique_ptr<BypassDelay> mBypassDelay;
    bool mBypassed = false;
    int mBypassFade = 0;  // 0 processed .. kBypassFadeFrames bypassed
    int mSideChainInputs = 0;
    std::unique_ptr<IEditorView> mEditor;
    std::vector<IParam> mParams;
    std::vector<PresetSlot> mPresets;
    // Sized at construction and never resized: the records point into them.
    std::vector<double*> mInputSlots;
    std::vector<double*> mOutputSlots;
    std::vector<double*> mDelayedSlots;  // each output channel's delayed input
    std::vector<std::string> mInputBusLabels;
    std::vector<std::string> mOutputBusLabels;
    // Records beyond mNumInputs / mNumOutputs were cut by the host and are kept
    // only so that the audio thread never frees memory.
    std::vector<InputChannel> mInputChannels;
    std::vector<OutputChannel> mOutputChannels;
    int mNumInputs = 0;
    int mNumOutputs = 0;
    bool mTransportWasPlaying = false;
    ITransportSource* mTransportSource = nullptr;
    IHostSink* mHostSink = nullptr;
    // Made once by StartFileLoader (under mFileLoaderMutex), read from any
    // thread through the atomic pointer, deleted by StopFileLoader.
    std::mutex mFileLoaderMutex;
    std::unique_ptr<FileLoadThread> mFileLoader;
    std::atomic<FileLoadThread*> mFileLoaderInUse{nullptr};
    std::function<void(const FileChoice&)> mFileLoaded;
    // The editor's edits per parameter (plain values, oldest first) that the
    // host has not echoed yet. Hosts echo in order, at once or later; an echo
    // of an older edit is stale, and applying it would move the value back.
    struct PendingEchoes
    {
        static constexpr int kMax = 8;
        double values[kMax] = {};
        int count = 0;
        void Add(double v);
        // Drops the edits up to the first that produced v; false when none did.
        bool Consume(double v);
    };
    std::vector<PendingEchoes> mPendingEchoes;
    std::unique_ptr<EffectEditorParams> mEditorParams;
};
