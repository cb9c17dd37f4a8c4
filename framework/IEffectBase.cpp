/*
 * Builds the host-neutral core of a plug-in and supplies the default hooks, the bounds-checked
 * queries and the block-size and latency changes. The constructor sizes the channel records for
 * the largest layout and ties each one to an entry of a slot array; block dispatch later aims
 * those entries at scratch buffers that ChangeBlockSize allocates. Until a block size is set the
 * scratch is empty, so the size must be set before audio runs.
 */
#include "framework/IEffectBase.h"

#include <algorithm>
#include <mutex>

#include "framework/EffectEditorParams.h"
#include "framework/FileLoadThread.h"
#include "framework/TextLimits.h"

namespace
{
// Zero-fills each channel's scratch at the new size. Resizing moves the
// storage, so slots that pointed at it follow; null slots stay null.
template <typename Channel>
void ResizeScratch(std::vector<Channel>& channels, int n)
{
    for (Channel& channel : channels)
    {
        // A slot emptied by size 0 stays null through later resizes: 512, then 0, then 256 leaves
        // it null until the channel is bound or marked unconnected.
        channel.scratch.assign(static_cast<size_t>(n), 0.0);
        if (*channel.slot)
            *channel.slot = channel.scratch.empty() ? nullptr : channel.scratch.data();
    }
}
}

// Negative parameter or preset counts become 0, since the cast to size_t would otherwise ask for
// an enormous vector.
IEffectBase::IEffectBase(int nParams, const char* channels, int nPresets, const char* effectName,
                         const char* productName, const char* mfrName, int vendorVersion, uint32_t uniqueId,
                         uint32_t mfrId, int latency, bool doesMidi, ApiKind api)
    : mChannelConfigs(ParseChannelString(channels)),
      mEffectName(CopyLimited(effectName, kMaxNameLength)),
      mProductName(CopyLimited(productName, kMaxNameLength)),
      mManufacturerName(CopyLimited(mfrName, kMaxNameLength)),
      mUniqueId(uniqueId),
      mManufacturerId(mfrId),
      mVendorVersion(vendorVersion),
      mApi(api),
      mDoesMidi(doesMidi),
      mLatency(latency),
      mParams(static_cast<size_t>(std::max(nParams, 0))),
      mPresets(static_cast<size_t>(std::max(nPresets, 0))),
      mPendingEchoes(mParams.size()),
      mEditorParams(std::make_unique<EffectEditorParams>(*this))
{
    // Inputs and outputs are maximised separately: layouts 1-2 and 4-1 give 4 inputs and 2
    // outputs, a pair neither layout has.
    int maxInputs = 0;
    int maxOutputs = 0;
    for (const ChannelConfig& config : mChannelConfigs)
    {
        maxInputs = std::max(maxInputs, config.inputs);
        maxOutputs = std::max(maxOutputs, config.outputs);
        mSideChainInputs = std::max(mSideChainInputs, config.sideChainInputs);
    }
    mInputSlots.assign(static_cast<size_t>(maxInputs), nullptr);
    mOutputSlots.assign(static_cast<size_t>(maxOutputs), nullptr);
    mDelayedSlots.assign(static_cast<size_t>(maxOutputs), nullptr);
    mInputChannels.resize(mInputSlots.size());
    mOutputChannels.resize(mOutputSlots.size());
    for (size_t i = 0; i < mInputChannels.size(); ++i)
        mInputChannels[i].slot = &mInputSlots[i];
    for (size_t i = 0; i < mOutputChannels.size(); ++i)
        mOutputChannels[i].slot = &mOutputSlots[i];
    mNumInputs = maxInputs;
    mNumOutputs = maxOutputs;
}

IEffectBase::~IEffectBase()
{
    // Both steps run in the body, while the parameters and mutex that the editor or a running load
    // may use still exist.
    mEditor.reset();
    StopFileLoader();
}

void IEffectBase::PrepareProcessing()
{
    std::lock_guard lock(mMutex);
    RestartProcessing();
}

void IEffectBase::RestartProcessing() noexcept {}

void IEffectBase::ParameterChanged(int)
{
    std::lock_guard lock(mMutex);
}

void IEffectBase::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    for (int i = 0; i < mNumOutputs; ++i)
    {
        double* out = outputs[i];
        if (!out)
            continue;
        // A null input slot also yields silence.
        const double* in = i < mNumInputs ? inputs[i] : nullptr;
        for (int t = 0; t < nFrames; ++t)
            out[t] = in ? in[t] : 0.0;
    }
}

IEffectBase::Refusal IEffectBase::RefusalAt(double) const
{
    return {};
}

IParam* IEffectBase::ParamAt(int index)
{
    return index >= 0 && index < ParamCount() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

const IParam* IEffectBase::ParamAt(int index) const
{
    return index >= 0 && index < ParamCount() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

bool IEffectBase::InputConnected(int i) const
{
    if (i < 0 || i >= mNumInputs)
        return false;
    // The check above uses the current count, so a channel the host cut reads as unconnected even
    // if its record is still flagged.
    const InputChannel& channel = mInputChannels[static_cast<size_t>(i)];
    return channel.connected && !channel.duplicate;
}

bool IEffectBase::OutputConnected(int i) const
{
    return i >= 0 && i < mNumOutputs && mOutputChannels[static_cast<size_t>(i)].connected;
}

double* IEffectBase::InputSlot(int i) const
{
    // Bounded by the array size, not the current count: a cut channel is a valid index whose slot
    // is null.
    return i >= 0 && i < InputSlotCount() ? mInputSlots[static_cast<size_t>(i)] : nullptr;
}

double* IEffectBase::OutputSlot(int i) const
{
    return i >= 0 && i < OutputSlotCount() ? mOutputSlots[static_cast<size_t>(i)] : nullptr;
}

void IEffectBase::ChangeBlockSize(int n)
{
    n = std::max(n, 0);
    if (n == mBlockSize)
        return;
    ResizeScratch(mInputChannels, n);
    ResizeScratch(mOutputChannels, n);
    for (size_t i = 0; i < mOutputChannels.size(); ++i)
    {
        // The delayed buffers lie outside the channel slots, so ResizeScratch does not reach them
        // and their pointers are renewed here.
        std::vector<double>& delayed = mOutputChannels[i].delayed;
        delayed.assign(static_cast<size_t>(n), 0.0);
        mDelayedSlots[i] = delayed.empty() ? nullptr : delayed.data();
    }
    mBlockSize = n;
}

void IEffectBase::ChangeLatency(int n)
{
    // Stored first, so a sink that asks for LatencyFrames during the call gets the new value, and
    // a bypass delay created later starts from it.
    mLatency = n;
    if (mBypassDelay)
        mBypassDelay->SetLength(n);
    if (mHostSink)
        mHostSink->LatencyChanged(n);
}

void IEffectBase::LimitSideChainInputs(int maxInputs)
{
    // Only lowers the count: with 2 side-chain inputs, a cap of 1 gives 1, a cap of 4 leaves 2,
    // and a negative cap gives 0.
    mSideChainInputs = std::clamp(mSideChainInputs, 0, std::max(maxInputs, 0));
}
