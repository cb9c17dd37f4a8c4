// The render call: the host's buffers through the instance; and the
// transport the engine reads during it.
#include <algorithm>
#include <mutex>

#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "framework/IEffectBase.h"
#include "framework/TransportInfo.h"
#include "host/aax/AaxRenderContext.h"
#include "host/aax/IEffectAAX.h"

namespace
{
constexpr double kTicksPerQuarter = 960000.0;

// Audio thread, mutex held: the host's buffers through the bypass or the
// engine. frames is at most the prepared block size.
void ProcessHostBlock(IEffectBase& fx, float* const* inputs, int nInputs, float* const* outputs, int frames,
                      bool bypassed)
{
    fx.BindInputs(0, nInputs, inputs, frames);
    fx.BindOutputs(0, fx.OutputSlotCount(), outputs);
    // The engine runs underneath bypass; the base crossfades to its delay line.
    fx.SetBypassed(bypassed, true);
    fx.RunProcessBlock(frames);
}
}  // namespace

void IEffectAAX::Render(const CirraneRenderContext& context)
{
    IEffectBase& fx = *mPlug;
    std::lock_guard lock(fx.Mutex());
    const bool bypassed = mBypassed.load(std::memory_order_relaxed);
    mRenderTransport = context.transportNode != nullptr ? context.transportNode->GetTransport() : nullptr;
    const int frames = context.bufferLength != nullptr ? std::clamp(*context.bufferLength, 0, kMaxHostFrames) : 0;
    const int inputs = mInputChannels;
    const int outputs = mOutputChannels;

    fx.ApplyHostChannelCounts(inputs, outputs, fx.NSideChainInputs());
    const int sideChain = fx.NSideChainInputs() >= 1 && context.sideChain != nullptr && *context.sideChain != 0 ? 1 : 0;
    const int connected = inputs + sideChain;
    fx.MarkInputsConnected(0, connected, true);
    fx.MarkInputsConnected(connected, fx.InputSlotCount() - connected, false);
    fx.MarkOutputsConnected(0, outputs, true);
    fx.MarkOutputsConnected(outputs, fx.OutputSlotCount() - outputs, false);
    if (frames > 0 && context.inputs != nullptr && context.outputs != nullptr)
        ProcessHostBlock(fx, context.inputs, connected, context.outputs, frames, bypassed);
}

bool IEffectAAX::FillTransport(TransportInfo& info)
{
    const AAX_ITransport* transport = mRenderTransport;
    if (transport == nullptr)
        return false;
    double tempo = 0.0;
    if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS)
        info.tempo = tempo;
    bool playing = false;
    if (transport->IsTransportPlaying(&playing) == AAX_SUCCESS)
        info.playing = playing;
    int32_t numerator = 0, denominator = 0;
    if (transport->GetCurrentMeter(&numerator, &denominator) == AAX_SUCCESS)
    {
        info.numerator = numerator;
        info.denominator = denominator;
    }
    int64_t ticks = 0;
    if (transport->GetCurrentTickPosition(&ticks) == AAX_SUCCESS)
        info.quarterNotePosition = static_cast<double>(ticks) / kTicksPerQuarter;
    int64_t sample = 0;
    if (transport->GetCurrentNativeSampleLocation(&sample) == AAX_SUCCESS)
        info.samplePosition = static_cast<double>(sample);
    bool looping = false;
    int64_t loopStart = 0, loopEnd = 0;
    if (transport->GetCurrentLoopPosition(&looping, &loopStart, &loopEnd) == AAX_SUCCESS)
    {
        info.looping = looping;
        info.loopStart = static_cast<double>(loopStart) / kTicksPerQuarter;
        info.loopEnd = static_cast<double>(loopEnd) / kTicksPerQuarter;
    }
    return true;
}

void CirraneRenderProc(CirraneRenderContext* const begin[], const void* end)
{
    for (CirraneRenderContext* const* context = begin; context != end; ++context)
    {
        if (*context == nullptr || (*context)->instance == nullptr || *(*context)->instance == nullptr)
            continue;
        (*(*context)->instance)->Render(**context);
    }
}
