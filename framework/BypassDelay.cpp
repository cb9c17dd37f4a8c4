/*
 * Delays audio through one ring per output, all stored in a single vector and sharing one write
 * position. Process reads the old sample from a slot before storing the new one there, so the ring
 * length is the delay. Changing the length or the channel counts silences the rings and starts
 * them again at slot 0.
 */
#include "framework/BypassDelay.h"

#include <algorithm>
#include <cassert>

BypassDelay::BypassDelay(int inputs, int outputs, int64_t length)
    : mInputs(std::max(inputs, 0)), mOutputs(std::max(outputs, 0))
{
    SetLength(length);
}

void BypassDelay::SetLength(int64_t length)
{
    mLength = std::max<int64_t>(length, 0);
    mRing.assign(static_cast<size_t>(mLength) * static_cast<size_t>(mOutputs), 0.0);
    mWritePosition = 0;
}

void BypassDelay::SetChannels(int inputs, int outputs)
{
    mInputs = std::max(inputs, 0);
    mOutputs = std::max(outputs, 0);
    SetLength(mLength);
}

void BypassDelay::Process(const double* const* inputs, double* const* outputs, int frames)
{
    // With length 0 there is no ring to index, and the outputs are left unwritten.
    if (mLength <= 0 || frames <= 0)
        return;
    assert(mRing.size() == static_cast<size_t>(mLength) * static_cast<size_t>(mOutputs));
    int64_t w = mWritePosition;
    for (int c = 0; c < mOutputs; ++c)
    {
        const double* in = mInputs == 0 ? nullptr : inputs[c < mInputs ? c : 0];
        double* out = outputs[c];
        double* ring = mRing.data() + static_cast<size_t>(c) * static_cast<size_t>(mLength);
        // Each channel starts from the same position, since all rings advance by the same number
        // of frames. With length 3, the sample written to slot 0 at frame 0 comes out at frame 3.
        w = mWritePosition;
        // Each slot is read before it is written again: length frames later.
        for (int t = 0; t < frames; ++t)
        {
            const double x = in ? in[t] : 0.0;
            if (out)
                out[t] = ring[w];
            ring[w] = x;
            w = w + 1 == mLength ? 0 : w + 1;
        }
    }
    if (mOutputs > 0)
        mWritePosition = w;
}
