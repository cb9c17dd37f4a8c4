#include "engine/render/ResponseSpectra1.h"

#include <algorithm>
#include <cassert>

#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/VectorKernels.h"
#include "engine/render/SpectrumHistory1.h"

// Overlap-save: the spectrum of (block b-1, block b) times that of partition
// k, zero-padded, holds in its second half the partition's contribution to
// block b's output from block b - k. Summed over the partitions against the
// history's blocks b - k, one inverse transform gives block b of the linear
// convolution with the whole response.

void ResponseSpectra1::Prepare(int blockLength, int maxLength)
{
    assert(FftPlans1::IsSupportedLength(2 * blockLength));
    mN = blockLength;
    mBins = blockLength + 1;
    mMaxPartitions = (std::max(maxLength, 1) + mN - 1) / mN;
    FftPlans1::PrepareReal(2 * mN);
    mSamples.Reserve(mMaxPartitions * mN);
    mStaging.Resize(2 * mN, false);
    mSpectra.Resize(mMaxPartitions * mBins, false);
    mLength = 0;
    mPartitions = 0;
    mTransformed = 0;
}

void ResponseSpectra1::Begin(int length)
{
    mLength = std::clamp(std::min(length, mSamples.Size()), 0, mMaxPartitions * mN);
    mPartitions = (mLength + mN - 1) / mN;
    mTransformed = 0;
}

bool ResponseSpectra1::TransformSome(int count)
{
    if (mStaging.Size() != 2 * mN || mSpectra.Size() != mMaxPartitions * mBins)
        return true;  // storage failed at Prepare: nothing to transform into
    double* staging = mStaging.Data();
    for (; mTransformed < mPartitions && count > 0; ++mTransformed, --count)
    {
        const int k = mTransformed;
        const int length = std::min(mN, mLength - k * mN);
        // A power of two: the scaling is exact.
        ScaledCopy(staging, mSamples.Data() + static_cast<size_t>(k) * mN, 1.0 / (2 * mN), length);
        ClearSamples(staging + length, 2 * mN - length);
        FftPlans1::RealForward(staging, mSpectra.Data() + static_cast<size_t>(k) * mBins, 2 * mN);
    }
    return Transformed();
}

void ResponseSpectra1::Convolve(const SpectrumHistory1& history, Complex* product, double* time, double* out) const
{
    bool any = false;
    const int count = std::min(mTransformed, history.Depth());
    for (int k = 0; k < count; ++k)
    {
        const Complex* x = history.At(k);
        if (!x)
            continue;
        MultiplyBins(product, x, nullptr, mSpectra.Data() + static_cast<size_t>(k) * mBins, mBins, any);
        any = true;
    }
    if (!any)
    {
        ClearSamples(out, mN);
        return;
    }
    FftPlans1::RealInverse(product, time, 2 * mN);
    std::copy(time + mN, time + 2 * mN, out);
}
