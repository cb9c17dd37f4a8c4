#pragma once

#include <cstddef>
#include <cstdint>

class AAX_IMIDINode;
class IEffectAAX;

// One instance's render context as the host lays it out: field i is the
// pointer slot at byte offset 8 * i. Only the fields the description declares
// are filled; slot 3 is never declared.
struct CirraneRenderContext
{
    float** inputs;                // 0: one buffer per input channel
    float** outputs;               // 1: one buffer per output channel
    int32_t* bufferLength;         // 2: frames of this call, at most 1024
    void* unusedField3;            // 3
    void* inputMidi;               // 4: 4-byte private field (no MIDI input is wanted)
    void* globalMidi;              // 5: 4-byte private field (no global MIDI is wanted)
    AAX_IMIDINode* transportNode;  // 6: the host's transport node
    IEffectAAX* const* instance;   // 7: 8-byte private field holding the instance's address
    void* meters;                  // 8: 4-byte private field (no meters)
    int32_t* sideChain;            // 9: declared only for a layout with a side-chain input
};

namespace AaxField
{
inline constexpr int32_t kInputs = 0;
inline constexpr int32_t kOutputs = 1;
inline constexpr int32_t kBufferLength = 2;
inline constexpr int32_t kInputMidi = 4;
inline constexpr int32_t kGlobalMidi = 5;
inline constexpr int32_t kTransport = 6;
inline constexpr int32_t kInstance = 7;
inline constexpr int32_t kMeters = 8;
inline constexpr int32_t kSideChain = 9;
}  // namespace AaxField

static_assert(offsetof(CirraneRenderContext, inputs) == 8 * AaxField::kInputs);
static_assert(offsetof(CirraneRenderContext, bufferLength) == 8 * AaxField::kBufferLength);
static_assert(offsetof(CirraneRenderContext, transportNode) == 8 * AaxField::kTransport);
static_assert(offsetof(CirraneRenderContext, instance) == 8 * AaxField::kInstance);
static_assert(offsetof(CirraneRenderContext, sideChain) == 8 * AaxField::kSideChain);

// The native render procedure: the contexts [begin, end) of a batch of instances.
// Audio thread.
void CirraneRenderProc(CirraneRenderContext* const begin[], const void* end);
