#pragma once

#include "engine/buffers/BufferHelpers.h"

// The frequency-domain delay line of uniformly partitioned overlap-save
// convolution: the 2N-point spectra of the mono input's latest blocks, each
// taken over the block and the one before it, newest first. Every ear's
// every response convolves against these, so each block is transformed once
// whatever changes. Prepared on the main thread; the rest runs on the audio
// thread and allocates nothing.
class SpectrumHistory1
{
public:
    // Main thread, may allocate: blocks of blockLength samples (a power of
    // two whose double has a transform), `depth` spectra kept.
    void Prepare(int blockLength, int depth);
    // Forgets every block: all count as silence.
    void Clear();

    // Transforms window[0 .. 2N): the previous block, then the newest one,
    // whose spectrum becomes age 0.
    void Push(const double* window);

    // N + 1 bins of the spectrum `age` blocks back, unscaled; null when
    // silent, from before the last Clear, or older than the depth.
    const Complex* At(int age) const;
    int Depth() const { return mDepth; }
    int BlockLength() const { return mN; }

private:
    int mN = 0;
    int mBins = 0;
    int mDepth = 0;
    int mNewest = 0;         // slot of age 0
    int mSeen = 0;           // blocks since the last Clear, up to the depth
    ComplexBuf mSpectra;     // slot k at bins [k * mBins, (k + 1) * mBins)
    TypedBuf<char> mSilent;  // per slot
};
