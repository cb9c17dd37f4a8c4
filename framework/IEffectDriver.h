#pragma once

#include "framework/HostKind.h"
#include "framework/IEffectBase.h"

class IHostSink;
class ITransportSource;

// Drives one plug-in instance through its lifecycle in the one order every
// host adapter, tool, test and benchmark shares: channels, largest block,
// sample rate and PrepareProcessing on the main thread; then per host run, on
// the audio thread, pieces of at most BlockSize() frames, each bound, checked
// against the transport by the plug-in, dispatched (bypassed or not) and
// followed by the transport's advance. Parameter changes, state and the
// editor's face go through it too: it is the one seam between a host and the
// plug-in.
class IEffectDriver
{
public:
    // Main thread, during the adapter's construction. plug must outlive the
    // driver. Records the adapter's interface, names the host (null: leave it),
    // marks every channel connected and creates the bypass delay.
    IEffectDriver(IEffectBase& plug, ApiKind api, const char* hostName = nullptr, int hostVersion = 0);
    // Detaches the transport and the host sink it installed.
    ~IEffectDriver();
    IEffectDriver(const IEffectDriver&) = delete;
    IEffectDriver& operator=(const IEffectDriver&) = delete;

    // Main thread, may allocate; takes the base's mutex. The channels the host
    // connects (the lists only shrink), maxBlockFrames as the largest piece the
    // plug-in is given, the rate, then PrepareProcessing. Again whenever the
    // host changes any of them. The first run after it starts at its bypass
    // state without a crossfade.
    void Prepare(double sampleRate, int maxBlockFrames, int inputs, int outputs, int sideChainInputs = 0);
    // Not owned; null detaches. Main thread before processing, or between runs.
    void SetTransport(ITransportSource* transport);
    // Not owned; null detaches. Main thread, before Prepare and before the editor opens.
    void SetHostSink(IHostSink* sink);
    // Audio thread, allocates nothing: the host connects this many channels
    // from now on; the plug-in's lists never grow back.
    void ConnectChannels(int inputs, int outputs, int sideChainInputs = 0);

    // Audio thread; takes the base's mutex for the whole run. inputs: one
    // buffer per connected input, null reads as silence; outputs: one per
    // connected output, null is not written. Any frames >= 0.
    void Process(const float* const* inputs, float* const* outputs, int frames, bool bypassed);
    void Process(const double* const* inputs, double* const* outputs, int frames, bool bypassed);
    // Audio thread; takes the base's mutex: a restart the host asks for inside
    // its render call. Only RestartProcessing: nothing allocates or reaches the host.
    void Restart();

    // Why the plug-in refuses to run at sampleRate (its rate range, its shipped
    // data); asked before Prepare. An adapter that gets a refusal fails the
    // host's creation or initialisation and logs the reason. Any thread.
    IEffectBase::Refusal RefusalAt(double sampleRate) const;

    // ---- Parameters and state (host threads; each takes the base's mutex) ----
    // A change of parameter index from outside the editor, as a plain value or
    // a normalised position: set once, ParameterChanged, shown on the editor
    // once. The host's echo of the editor's own last edit is not applied
    // again. False when nothing was applied (index out of range, non-finite
    // value, an echo).
    bool SetParameter(int index, double plain, ParamSource source = ParamSource::kHost);
    bool SetParameterNormalized(int index, double normalized, ParamSource source = ParamSource::kHost);
    // The plug-in's state as a host stores it. withFileRecord false: the
    // parameter values only, for a host that stores the chosen file's path
    // itself (LV2, which maps it into the session).
    bool SaveState(StateBuffer& state, bool withFileRecord = true) const;
    // A state from a host or a file: refused (nothing changes) when
    // IEffectBase::StateProblem says why; else restored, each parameter's new
    // position sent back to the host (outside the mutex), the editor refreshed.
    // The problem phrase, empty when restored.
    std::string LoadState(const StateBuffer& state);
    // Whether state matches the current values (to 1e-5 in single precision).
    bool StateEquals(const StateBuffer& state) const;
    // The face the plug-in's editor reads and edits parameters through.
    IEditorParams& EditorParams();

    // ---- The data file the user chooses (IEffectBase::ChooseFile) ----
    // Worker or main thread, never the audio thread: loads path (empty: the
    // shipped data) and swaps it in between two runs, so that the sound moves
    // to it through the engine's crossfade. A refused file keeps what plays; a
    // file not found plays the shipped data and stays chosen. The problem
    // line (also sent to the host's log), empty when installed.
    std::string ChooseFile(const std::string& path);
    FileChoice ChosenFile() const;
    bool TakesFiles() const;
    // For a host without a worker of its own: a loader thread of the
    // instance's (main thread, once), then requests from any thread, the
    // audio thread included (false: not taken now, ask again).
    void StartFileLoader(std::function<void(const FileChoice&)> done = {});
    bool RequestFile(const char* path, size_t length);

    // ---- The editor (the host's user-interface thread) ----
    // Opens the plug-in's editor inside the host's view parent; false without
    // an editor or when the window system refuses.
    bool OpenEditor(void* parent);
    void CloseEditor();
    // The host's periodic call while the editor is open (events, redraw polls
    // on window systems that need them).
    void IdleEditor();

    IEffectBase& Plug() { return mPlug; }
    int BlockSize() const;
    int LatencyFrames() const;

private:
    template <typename Sample>
    void ProcessPieces(const Sample* const* inputs, Sample* const* outputs, int frames, bool bypassed);

    static constexpr int kMaxChannels = 16;  // pointer arrays of one piece

    IEffectBase& mPlug;
    ITransportSource* mTransport = nullptr;
    IHostSink* mHostSink = nullptr;
    int mInputs = 0;
    int mOutputs = 0;
    bool mPrepared = false;
    bool mStarted = false;  // a run since the last Prepare
};
