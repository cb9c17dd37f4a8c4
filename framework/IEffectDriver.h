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
// followed by the transport's advance. Parameters and state still go through
// the base's own operations.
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
