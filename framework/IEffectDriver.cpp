/*
 * Runs a plug-in for a host: it sets up channels, block size and sample rate, then cuts each host
 * run into pieces that fit the plug-in's block. Both Process overloads end in ProcessPieces, which
 * relies on the channel counts stored by ConnectChannels and on the flags reset by Prepare. Setup,
 * runs and detaching hold the plug-in's mutex, so none of them overlap. Prepare holds it while
 * calling ConnectChannels, which locks it again, so the mutex has to be recursive. Parameter,
 * state, file and editor calls are passed on without locking here.
 */
#include "framework/IEffectDriver.h"

#include <algorithm>
#include <mutex>

#include "framework/IEffectBase.h"
#include "framework/ITransportSource.h"

IEffectDriver::IEffectDriver(IEffectBase& plug, ApiKind api, const char* hostName, int hostVersion) : mPlug(plug)
{
    std::lock_guard lock(mPlug.Mutex());
    mPlug.SetApiKind(api);
    mPlug.LabelChannels();
    if (hostName)
        mPlug.SetHost(hostName, hostVersion);
    mPlug.MarkInputsConnected(0, mPlug.NInChannels(), true);
    mPlug.MarkOutputsConnected(0, mPlug.NOutChannels(), true);
    mPlug.CreateBypassDelay();
    mInputs = mPlug.NInChannels();
    mOutputs = mPlug.NOutChannels();
}

// Clears only what was set through this driver. A null member means it has nothing attached, and a
// transport or sink the plug-in got elsewhere is left alone.
IEffectDriver::~IEffectDriver()
{
    std::lock_guard lock(mPlug.Mutex());
    if (mTransport)
        mPlug.SetTransportSource(nullptr);
    if (mHostSink)
        mPlug.SetHostSink(nullptr);
}

void IEffectDriver::SetHostSink(IHostSink* sink)
{
    std::lock_guard lock(mPlug.Mutex());
    mHostSink = sink;
    mPlug.SetHostSink(sink);
}

void IEffectDriver::Prepare(double sampleRate, int maxBlockFrames, int inputs, int outputs, int sideChainInputs)
{
    std::lock_guard lock(mPlug.Mutex());
    ConnectChannels(inputs, outputs, sideChainInputs);
    // At least one frame, so that a host reporting 0 or less still gives a usable block size.
    mPlug.ChangeBlockSize(std::max(maxBlockFrames, 1));
    mPlug.ChangeSampleRate(sampleRate);
    mPlug.PrepareProcessing();
    mPrepared = true;
    mStarted = false;
}

void IEffectDriver::SetTransport(ITransportSource* transport)
{
    std::lock_guard lock(mPlug.Mutex());
    mTransport = transport;
    mPlug.SetTransportSource(transport);
}

// Side-chain inputs follow the main ones in a single list. With four plug-in inputs left after the
// host's counts are applied, 2 inputs and 1 side-chain channel mark 0 to 2 connected and 3
// unconnected.
void IEffectDriver::ConnectChannels(int inputs, int outputs, int sideChainInputs)
{
    std::lock_guard lock(mPlug.Mutex());
    const int sideChain = std::max(sideChainInputs, 0);
    // Must come first, as it can shrink the lists whose sizes are read below.
    mPlug.ApplyHostChannelCounts(inputs, outputs, sideChain);
    const int connectedInputs = std::clamp(inputs + sideChain, 0, mPlug.NInChannels());
    mPlug.MarkInputsConnected(0, connectedInputs, true);
    mPlug.MarkInputsConnected(connectedInputs, mPlug.NInChannels() - connectedInputs, false);
    const int connectedOutputs = std::clamp(outputs, 0, mPlug.NOutChannels());
    mPlug.MarkOutputsConnected(0, connectedOutputs, true);
    mPlug.MarkOutputsConnected(connectedOutputs, mPlug.NOutChannels() - connectedOutputs, false);
    // ProcessPieces has room for kMaxChannels pointers per direction; channels beyond that are not
    // bound.
    mInputs = std::min(connectedInputs, kMaxChannels);
    mOutputs = std::min(connectedOutputs, kMaxChannels);
}

// Splits a run by the plug-in's block size: 1000 frames with a block of 512 become pieces of 512
// and 488. The mutex is held across all pieces, so parameters and channels cannot change between
// them from another thread that takes it.
template <typename Sample>
void IEffectDriver::ProcessPieces(const Sample* const* inputs, Sample* const* outputs, int frames, bool bypassed)
{
    std::lock_guard lock(mPlug.Mutex());
    // Prepare was skipped: the plug-in has no block to run; the host hears silence.
    if (!mPrepared)
    {
        for (int i = 0; i < mOutputs; ++i)
            if (outputs && outputs[i])
                std::fill(outputs[i], outputs[i] + std::max(frames, 0), Sample(0));
        return;
    }
    // mStarted is still false in the first run after Prepare and true from then on, so it has to
    // be set after this call.
    mPlug.SetBypassed(bypassed, mStarted);
    mStarted = true;
    const int piece = std::max(mPlug.BlockSize(), 1);
    const Sample* ins[kMaxChannels] = {};
    Sample* outs[kMaxChannels] = {};
    // A run of no frames still reaches the plug-in once.
    int done = 0;
    do
    {
        // A negative frame count is treated as 0: the plug-in gets one empty piece and the loop
        // ends.
        const int n = std::min(std::max(frames, 0) - done, piece);
        // A missing buffer stays null in each piece. Adding done to it would hide from the plug-in
        // that the channel has no data.
        for (int i = 0; i < mInputs; ++i)
            ins[i] = inputs && inputs[i] ? inputs[i] + done : nullptr;
        for (int i = 0; i < mOutputs; ++i)
            outs[i] = outputs && outputs[i] ? outputs[i] + done : nullptr;
        mPlug.BindInputs(0, mInputs, ins, n);
        mPlug.BindOutputs(0, mOutputs, outs);
        mPlug.RunProcessBlock(n);
        // Advanced only after the piece has run, so each piece sees the position of its own first
        // frame. In the example of 512 and 488, the second piece starts 512 frames later than the
        // first.
        if (mTransport)
            mTransport->Advance(n, mPlug.SampleRate());
        done += n;
    } while (done < frames);
}

void IEffectDriver::Process(const float* const* inputs, float* const* outputs, int frames, bool bypassed)
{
    ProcessPieces(inputs, outputs, frames, bypassed);
}

void IEffectDriver::Process(const double* const* inputs, double* const* outputs, int frames, bool bypassed)
{
    ProcessPieces(inputs, outputs, frames, bypassed);
}

void IEffectDriver::Restart()
{
    std::lock_guard lock(mPlug.Mutex());
    mPlug.RestartProcessing();
}

IEffectBase::Refusal IEffectDriver::RefusalAt(double sampleRate) const
{
    return mPlug.RefusalAt(sampleRate);
}

// The false marks the value as plain; SetParameterNormalized passes true. The locking and the echo
// check happen in ChangeParameter.
bool IEffectDriver::SetParameter(int index, double plain, ParamSource source)
{
    return mPlug.ChangeParameter(index, plain, false, source);
}

bool IEffectDriver::SetParameterNormalized(int index, double normalized, ParamSource source)
{
    return mPlug.ChangeParameter(index, normalized, true, source);
}

// IEffectBase::SaveState itself just calls SerializeParams, so the two differ only for a plug-in
// whose own SaveState adds a record.
bool IEffectDriver::SaveState(StateBuffer& state, bool withFileRecord) const
{
    return withFileRecord ? mPlug.SaveState(state) : mPlug.SerializeParams(state);
}

std::string IEffectDriver::LoadState(const StateBuffer& state)
{
    return mPlug.RestoreState(state);
}

bool IEffectDriver::StateEquals(const StateBuffer& state) const
{
    return mPlug.StateEquals(state, 0);
}

IEditorParams& IEffectDriver::EditorParams()
{
    return mPlug.EditorParams();
}

bool IEffectDriver::OpenEditor(void* parent)
{
    IEditorView* editor = mPlug.Editor();
    return editor && editor->OpenWindow(parent) != nullptr;
}

// Does nothing for a plug-in without an editor, so a host may call it regardless of what
// OpenEditor returned.
void IEffectDriver::CloseEditor()
{
    if (IEditorView* editor = mPlug.Editor())
        editor->CloseWindow();
}

void IEffectDriver::IdleEditor()
{
    if (IEditorView* editor = mPlug.Editor())
        editor->Idle();
}

int IEffectDriver::BlockSize() const
{
    return mPlug.BlockSize();
}

int IEffectDriver::LatencyFrames() const
{
    return mPlug.LatencyFrames();
}

std::string IEffectDriver::ChooseFile(const std::string& path)
{
    return mPlug.ChooseFile(path);
}

FileChoice IEffectDriver::ChosenFile() const
{
    return mPlug.ChosenFile();
}

bool IEffectDriver::TakesFiles() const
{
    return mPlug.TakesFiles();
}

void IEffectDriver::StartFileLoader(std::function<void(const FileChoice&)> done)
{
    mPlug.StartFileLoader(std::move(done));
}

bool IEffectDriver::RequestFile(const char* path, size_t length)
{
    return mPlug.RequestFile(path, length);
}
