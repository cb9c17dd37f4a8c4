// Per-block dispatch of IEffectBase: channel counts, connection, binding of the
// host's buffers to the channel records, processing and bypass. Audio thread,
// with the base's mutex held by the caller; nothing here allocates.
#include "framework/IEffectBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The part of [first, first + count) inside [0, size).
struct Range
{
    int begin;
    int end;
};

Range Clip(int first, int count, int size)
{
    const int begin = std::clamp(first, 0, size);
    const long long end = static_cast<long long>(first) + std::max(count, 0);
    return {begin, static_cast<int>(std::clamp<long long>(end, begin, size))};
}

double* ScratchOrNull(std::vector<double>& scratch)
{
    return scratch.empty() ? nullptr : scratch.data();
}

template <typename Channel>
void MarkConnected(std::vector<Channel>& channels, Range r, bool connected)
{
    for (int i = r.begin; i < r.end; ++i)
    {
        Channel& channel = channels[static_cast<size_t>(i)];
        channel.connected = connected;
        if (!connected)
            *channel.slot = ScratchOrNull(channel.scratch);
    }
}
}

int IEffectBase::FramesInScratch(int frames) const
{
    return std::clamp(frames, 0, mBlockSize);
}

void IEffectBase::ApplyHostChannelCounts(int inputs, int outputs, int sideChain)
{
    const int keepInputs = std::max(inputs, 0) + std::max(sideChain, 0);
    if (mNumInputs > keepInputs)
    {
        for (int i = keepInputs; i < mNumInputs; ++i)
            *mInputChannels[static_cast<size_t>(i)].slot = nullptr;
        mNumInputs = keepInputs;
    }
    const int keepOutputs = std::max(outputs, 0);
    if (mNumOutputs > keepOutputs)
    {
        for (int i = keepOutputs; i < mNumOutputs; ++i)
            *mOutputChannels[static_cast<size_t>(i)].slot = nullptr;
        mNumOutputs = keepOutputs;
    }
    if (mBypassDelay)
    {
        // Kept within the lists, so that the delay never reaches past the slots.
        const int delayInputs = std::clamp(inputs, 0, mNumInputs);
        const int delayOutputs = std::clamp(outputs, 0, mNumOutputs);
        if (delayInputs != mBypassDelay->Inputs() || delayOutputs != mBypassDelay->Outputs())
            mBypassDelay->SetChannels(delayInputs, delayOutputs);
    }
}

void IEffectBase::MarkInputsConnected(int first, int count, bool connected)
{
    MarkConnected(mInputChannels, Clip(first, count, mNumInputs), connected);
}

void IEffectBase::MarkOutputsConnected(int first, int count, bool connected)
{
    MarkConnected(mOutputChannels, Clip(first, count, mNumOutputs), connected);
}

template <typename Sample>
void IEffectBase::BindInputsFrom(int first, int count, const Sample* const* hostInputs, int frames)
{
    const Range r = Clip(first, count, mNumInputs);
    const int n = FramesInScratch(frames);
    int next = 0;
    for (int i = r.begin; i < r.end; ++i)
    {
        InputChannel& channel = mInputChannels[static_cast<size_t>(i)];
        if (!channel.connected)
            continue;
        const Sample* src = hostInputs ? hostInputs[next++] : nullptr;
        double* dst = channel.scratch.data();
        for (int t = 0; t < n; ++t)
        {
            const double x = src ? static_cast<double>(src[t]) : 0.0;
            dst[t] = std::isfinite(x) ? x : 0.0;
        }
        *channel.slot = ScratchOrNull(channel.scratch);
    }
}

void IEffectBase::BindInputs(int first, int count, const float* const* hostInputs, int frames)
{
    BindInputsFrom(first, count, hostInputs, frames);
}

void IEffectBase::BindInputs(int first, int count, const double* const* hostInputs, int frames)
{
    BindInputsFrom(first, count, hostInputs, frames);
}

void IEffectBase::BindOutputsTo(int first, int count, float* const* floatOutputs, double* const* doubleOutputs)
{
    const Range r = Clip(first, count, mNumOutputs);
    int next = 0;
    for (int i = r.begin; i < r.end; ++i)
    {
        OutputChannel& channel = mOutputChannels[static_cast<size_t>(i)];
        if (!channel.connected)
            continue;
        *channel.slot = ScratchOrNull(channel.scratch);
        channel.hostOutput = floatOutputs ? floatOutputs[next] : nullptr;
        channel.hostOutputDouble = doubleOutputs ? doubleOutputs[next] : nullptr;
        ++next;
    }
}

void IEffectBase::BindOutputs(int first, int count, float* const* hostOutputs)
{
    BindOutputsTo(first, count, hostOutputs, nullptr);
}

void IEffectBase::BindOutputs(int first, int count, double* const* hostOutputs)
{
    BindOutputsTo(first, count, nullptr, hostOutputs);
}

// Writes `frames` samples into each connected output's host buffer: what its
// slot holds up to the scratch size, silence after that (and where the engine
// left the slot null). The host buffers are forgotten: they are valid for one block.
void IEffectBase::ConvertOutputs(int frames)
{
    const int n = FramesInScratch(frames);
    for (int i = 0; i < mNumOutputs; ++i)
    {
        OutputChannel& channel = mOutputChannels[static_cast<size_t>(i)];
        if (channel.connected)
        {
            const double* src = *channel.slot;
            if (float* dst = channel.hostOutput)
            {
                for (int t = 0; t < frames; ++t)
                    dst[t] = src && t < n ? static_cast<float>(src[t]) : 0.0f;
            }
            if (double* dst = channel.hostOutputDouble)
            {
                for (int t = 0; t < frames; ++t)
                    dst[t] = src && t < n ? src[t] : 0.0;
            }
        }
        channel.hostOutput = nullptr;
        channel.hostOutputDouble = nullptr;
    }
}

void IEffectBase::SetBypassed(bool bypassed, bool crossfade)
{
    mBypassed = bypassed;
    if (!crossfade)
        mBypassFade = bypassed ? kBypassFadeFrames : 0;
}

// Each output channel's delayed input: through the bypass delay, or straight
// when the latency is 0 (input channel 0 for an output beyond the inputs).
void IEffectBase::DelayInputs(int frames)
{
    if (mLatency != 0 && mBypassDelay && mBypassDelay->Length() > 0)
    {
        mBypassDelay->Process(mInputSlots.data(), mDelayedSlots.data(), frames);
        return;
    }
    if (!mBypassed && mBypassFade == 0)
        return;  // nothing will read them
    for (int i = 0; i < mNumOutputs; ++i)
    {
        double* out = mDelayedSlots[static_cast<size_t>(i)];
        if (!out)
            continue;
        const double* in = mNumInputs == 0 ? nullptr : mInputSlots[static_cast<size_t>(i < mNumInputs ? i : 0)];
        if (in)
            std::memcpy(out, in, sizeof(double) * static_cast<size_t>(frames));
        else
            std::fill(out, out + frames, 0.0);
    }
}

// Moves each connected output from what the engine wrote towards the delayed
// input (or back), one fade step per frame; at either end it is exactly one of them.
void IEffectBase::MixBypass(int frames)
{
    const int target = mBypassed ? kBypassFadeFrames : 0;
    if (mBypassFade == 0 && target == 0)
        return;
    const int begin = mBypassFade;
    for (int i = 0; i < mNumOutputs; ++i)
    {
        OutputChannel& channel = mOutputChannels[static_cast<size_t>(i)];
        const double* delayed = mDelayedSlots[static_cast<size_t>(i)];
        if (!channel.connected || !delayed)
            continue;
        double* out = *channel.slot;
        if (!out)
        {
            // The engine left the channel silent.
            out = channel.scratch.data();
            std::fill(out, out + frames, 0.0);
            *channel.slot = out;
        }
        int fade = begin;
        for (int t = 0; t < frames; ++t)
        {
            fade += fade < target ? 1 : fade > target ? -1 : 0;
            if (fade == kBypassFadeFrames)
                out[t] = delayed[t];
            else if (fade > 0)
                out[t] += (delayed[t] - out[t]) * (static_cast<double>(fade) / kBypassFadeFrames);
        }
    }
    mBypassFade = begin < target ? std::min(target, begin + frames) : std::max(target, begin - frames);
}

void IEffectBase::RunProcessBlock(int frames)
{
    const int n = FramesInScratch(frames);
    DelayInputs(n);
    ProcessBlock(mInputSlots.data(), mOutputSlots.data(), std::min(frames, mBlockSize));
    MixBypass(n);
    ConvertOutputs(frames);
}

void IEffectBase::CreateBypassDelay()
{
    if (mNumInputs > 0)
        mBypassDelay = std::make_unique<BypassDelay>(mNumInputs, mNumOutputs, mLatency);
}
