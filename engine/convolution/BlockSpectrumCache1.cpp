/*
 * Looks a block up by its samples and transforms it only on a miss that isn't silent. Find refills
 * the entry with the oldest use and Recall searches by id; both return through Use, whose rising
 * clock stamps set the order of replacement.
 */
#include "engine/convolution/BlockSpectrumCache1.h"

#include <cassert>
#include <cstring>

#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/VectorKernels.h"

BlockSpectrumCache1::BlockSpectrumCache1(int blockLength) : mN(blockLength)
{
    assert(FftPlans1::IsSupportedLength(2 * blockLength));
    FftPlans1::PrepareReal(2 * mN);
    for (Entry& e : mEntries)
    {
        e.samples.Resize(mN, false);
        e.spectrum.Resize(mN + 1, false);
    }
    mPadded.Resize(2 * mN, false);
    ClearSamples(mPadded);  // the second half stays zero
}

BlockSpectrumCache1::Block BlockSpectrumCache1::Use(Entry& e)
{
    e.lastUse = ++mClock;
    // A silent entry may still hold bins of an earlier block, so they are withheld.
    return {e.silent ? nullptr : e.spectrum.Data(), e.silent, e.id};
}

BlockSpectrumCache1::Block BlockSpectrumCache1::Find(const double* x)
{
    const size_t bytes = sizeof(double) * static_cast<size_t>(mN);
    Entry* oldest = &mEntries[0];
    for (Entry& e : mEntries)
    {
        // The comparison is bytewise: 0.0 and -0.0 differ, which costs only another transform. Id
        // 0 marks an entry not yet filled.
        if (e.id != 0 && std::memcmp(e.samples.Data(), x, bytes) == 0)
            return Use(e);
        // Unfilled entries have lastUse 0 and are therefore taken first.
        if (e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    Entry& e = *oldest;
    if (e.samples.Size() != mN || e.spectrum.Size() != mN + 1 || mPadded.Size() != 2 * mN)
        return {};  // storage failed at construction
    std::memcpy(e.samples.Data(), x, bytes);
    e.silent = IsSilentBlock(x, mN);
    if (!e.silent)
    {
        std::memcpy(mPadded.Data(), x, bytes);
        FftPlans1::RealForward(mPadded.Data(), e.spectrum.Data(), 2 * mN);
    }
    // A fresh id makes Recall fail for the block just overwritten.
    e.id = mNextId++;
    return Use(e);
}

bool BlockSpectrumCache1::Recall(uint64_t id, Block& block)
{
    if (id == 0)
        return false;
    for (Entry& e : mEntries)
        if (e.id == id)
        {
            block = Use(e);
            return true;
        }
    return false;
}
