#pragma once

#include "engine/buffers/BufferHelpers.h"

class SpectrumHistory1;

// One response cut into partitions of N samples, each transformed at 2N
// points (scaled by 1 / 2N) for convolution against a SpectrumHistory1. The
// partitions are transformed a few at a time, so that the work can be spread
// over short host calls. Prepared on the main thread; the rest runs on the
// audio thread and, within the prepared length, allocates nothing.
class ResponseSpectra1
{
public:
    // Main thread, may allocate: blocks of blockLength samples, responses up to maxLength samples.
    void Prepare(int blockLength, int maxLength);

    // Where a response is written before Begin; room for the prepared length.
    SampleBuf& Samples() { return mSamples; }
    // Takes Samples()[0 .. length) (up to the prepared length) as the
    // response; no partition is transformed yet.
    void Begin(int length);
    // Transforms up to `count` more partitions; true when all are.
    bool TransformSome(int count);
    void TransformRest() { TransformSome(mPartitions - mTransformed); }
    bool Transformed() const { return mTransformed == mPartitions; }

    // Writes the N output samples of the history's newest block convolved
    // with this response (all partitions transformed). product (N + 1 bins)
    // and time (2N samples) are scratch.
    void Convolve(const SpectrumHistory1& history, Complex* product, double* time, double* out) const;

private:
    int mN = 0;
    int mBins = 0;
    int mMaxPartitions = 0;
    int mLength = 0;
    int mPartitions = 0;
    int mTransformed = 0;
    SampleBuf mSamples;
    SampleBuf mStaging;   // one partition, zero-padded to 2N
    ComplexBuf mSpectra;  // partition k at bins [k * mBins, (k + 1) * mBins)
};
