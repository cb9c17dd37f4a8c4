// The render call: the host's buffers through the instance; and the
// transport the engine reads during it.
#include <algorithm>
#include <mutex>

#include "AAX_IMIDINode.h"
#include "AAX_ITransport.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "framework/TransportInfo.h"
#include "host/aax/AaxRenderContext.h"
#include "host/aax/IEffectAAX.h"

namespace
{
// The host counts musical time in ticks: 2,400,000 ticks are 2.5 quarter notes.
constexpr double kTicksPerQuarter = 960000.0;
}  // namespace

void IEffectAAX::Render(const CirraneRenderContext& context)
{
    // The driver takes the instance's mutex for the call; the transport node
    // is read under it too, since the engine asks for the time inside the call.
    std::lock_guard lock(mPlug->Mutex());
    // Replaced on each call, before any early return, so a node from an earlier block is not kept.
    // Null makes FillTransport report that there is no transport.
    mRenderTransport = context.transportNode != nullptr ? context.transportNode->GetTransport() : nullptr;
    // A missing length counts as 0 frames, a negative one becomes 0, and 4096 would be cut to the
    // 1024 frames the instance was prepared for.
    const int frames = context.bufferLength != nullptr ? std::clamp(*context.bufferLength, 0, kMaxHostFrames) : 0;
    if (context.inputs == nullptr || context.outputs == nullptr)
        return;
    mDriver.Process(context.inputs, context.outputs, frames, mBypassed.load(std::memory_order_relaxed));
}

bool IEffectAAX::FillTransport(TransportInfo& info)
{
    const AAX_ITransport* transport = mRenderTransport;
    // A context without a transport, or one that cannot say, plays: nothing
    // would ever start it (the LV2 adapter treats a missing transport alike).
    info.playing = true;
    if (transport == nullptr)
        return true;
    double tempo = 0.0;
    if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS)
        info.tempo = tempo;
    bool playing = true;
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
    // The batch is an array of context pointers, with end one past the last. The instance slot
    // points to the private field that ResetFieldData filled, so it takes two dereferences to
    // reach the object. An entry with a null on that path is skipped, and the rest of the batch
    // still renders.
    for (CirraneRenderContext* const* context = begin; context != end; ++context)
    {
        if (*context == nullptr || (*context)->instance == nullptr || *(*context)->instance == nullptr)
            continue;
        (*(*context)->instance)->Render(**context);
    }
}
