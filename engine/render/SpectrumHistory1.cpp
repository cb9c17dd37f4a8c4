/*
 * A ring of mDepth spectra in one flat buffer: Push steps mNewest on and overwrites the oldest
 * slot, and At counts back from it.
 */
#include "engine/render/SpectrumHistory1.h"

#include <algorithm>
#include <cassert>

#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/VectorKernels.h"

void SpectrumHistory1::Prepare(int blockLength, int depth)
{
    assert(FftPlans1::IsSupportedLength(2 * blockLength));
    mN = blockLength;
    mBins = blockLength + 1;
    mDepth = std::max(depth, 1);
    FftPlans1::PrepareReal(2 * mN);
    mSpectra.Resize(mDepth * mBins, false);
    mSilent.Resize(mDepth, false);
    Clear();
}

void SpectrumHistory1::Clear()
{
    // The old spectra stay in memory; mSeen at 0 makes At return null for every age.
    mNewest = 0;
    mSeen = 0;
}

void SpectrumHistory1::Push(const double* window)
{
    if (mSpectra.Size() != mDepth * mBins || mSilent.Size() != mDepth)
        return;  // storage failed at Prepare
    mNewest = (mNewest + 1) % mDepth;
    mSeen = std::min(mSeen + 1, mDepth);
    // A silent window skips the transform, leaving stale bins that At hides through this flag.
    const bool silent = IsSilentBlock(window, 2 * mN);
    mSilent[mNewest] = silent ? 1 : 0;
    if (!silent)
        FftPlans1::RealForward(window, mSpectra.Data() + static_cast<size_t>(mNewest) * mBins, 2 * mN);
}

const Complex* SpectrumHistory1::At(int age) const
{
    if (age < 0 || age >= mSeen)
        return nullptr;
    // Adding mDepth avoids a negative remainder: depth 4, newest 1, age 3 gives slot 2.
    const int slot = (mNewest - age + mDepth) % mDepth;
    return mSilent[slot] ? nullptr : mSpectra.Data() + static_cast<size_t>(slot) * mBins;
}
