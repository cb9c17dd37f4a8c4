#include "engine/convolution/PartitionedConvolver1.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/convolution/BlockSpectrumCache1.h"
#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/VectorKernels.h"

// How the output is formed. With X_b the 2N-point spectrum of block b padded
// with N zeros and H_k that of response partition k, the frame
// IFFT(sum_k X_(b-k) H_k) holds 2N samples of linear convolution starting at
// block b; output block b is its first half plus the second half of frame
// b - 1. A shift by N is a sign flip of the odd bins (D), so output block b is
// the first half of IFFT(sum_k Z_(b-k) H_k) with Z_m = X_m + D X_(m-1). Blocks
// from before the last clear count as zero. Nothing but the block spectra is
// carried from block to block, so a block whose output is not wanted needs no
// product and no inverse transform.
//
// The block-transform algorithm this replaces also zeroes bin M/2 of each
// block's product at its transform length M. That bin is real: the
// alternating sum of the block times that of the response, over M; zeroing it
// subtracts that value times (-1)^n from the block's M output samples, which
// reach M / N output blocks. Bin N of X_b is the block's alternating sum.

namespace
{
// A partition whose absolute sum is at most this share of the whole
// response's changes the output by less than the transforms' own rounding.
constexpr double kNegligiblePartition = 1e-15;
constexpr int kBlocksSeenLimit = 1 << 30;
}

PartitionedConvolver1::PartitionedConvolver1(int blockLength)
    : mN(blockLength),
      mBins(blockLength + 1),
      mOwnCache(std::make_unique<BlockSpectrumCache1>(blockLength)),
      mCache(mOwnCache.get())
{
    // Even N keeps the sign of (-1)^n the same at every block start.
    assert(blockLength >= 2 && FftPlans1::IsSupportedLength(2 * blockLength));
    FftPlans1::PrepareReal(2 * mN);
    mProduct.Resize(mBins);
    mTime.Resize(2 * mN);
    Reserve(mN);
    ClearResponse();
}

PartitionedConvolver1::~PartitionedConvolver1() = default;

void PartitionedConvolver1::ShareBlockSpectra(BlockSpectrumCache1& cache)
{
    assert(cache.BlockLength() == mN);
    mCache = &cache;
    mOwnCache.reset();
    mPreviousId = 0;  // ids of the old cache mean nothing to the new one
}

void PartitionedConvolver1::Reserve(int length)
{
    const int count = (std::max(length, 1) + mN - 1) / mN;
    const int literalLength = 2 * std::max(mN, NextPow2(std::max(length, 1)));
    mPartitions.Reserve(count * mBins);
    mActive.Reserve(count);
    mNyquistTerms.Reserve(std::max(literalLength / mN, 2));
    mHistory.Reserve((count + 1) * mBins);
    mHistorySilent.Reserve(count + 1);
    mResponse.Reserve(length);
}

void PartitionedConvolver1::SetResponse(const double* h, int length)
{
    assert(h && length > 0);
    const int count = (length + mN - 1) / mN;
    mPartitions.Resize(count * mBins, false);
    mActive.Resize(count, false);
    mActive.Resize(0, false);
    mResponse.Assign(h, length);
    if (mPartitions.Size() != count * mBins || mTime.Size() != 2 * mN || mResponse.Size() != length)
        return;

    const double threshold = kNegligiblePartition * AbsoluteSum(h, length);
    for (int k = 0; k < count; ++k)
    {
        const int segmentLength = std::min(mN, length - k * mN);
        if (AbsoluteSum(h + static_cast<size_t>(k) * mN, segmentLength) > threshold)
            mActive.Append(&k, 1);
    }
    // The partitions' spectra are needed only once an output is wanted: they
    // are transformed one per unheard block from the block after this one
    // (a warm-up's), the rest when the first output is asked for.
    mTransformed = 0;
    mFreshResponse = true;

    const int literalLength = 2 * std::max(mN, NextPow2(length));
    mNyquistScale = AlternatingSum(h, length) / literalLength;
    mNyquistSpan = literalLength / mN;
    mKeepsHistory = mActive.Size() > 0 && mActive[mActive.Size() - 1] > 0;
    // Sized for the length, not for this response's partitions, so that
    // responses of one length never allocate after the first.
    mHistoryDepth = count + 1;
    mHasResponse = true;
    mNyquistTerms.Resize(mNyquistSpan, false);
    mHistory.Resize(mHistoryDepth * mBins, false);
    mHistorySilent.Resize(mHistoryDepth, false);
    ClearHistory();
}

void PartitionedConvolver1::TransformPartitions(int count)
{
    double* staging = mTime.Data();
    const int length = mResponse.Size();
    for (; mTransformed < mActive.Size() && count > 0; ++mTransformed, --count)
    {
        const int k = mActive[mTransformed];
        const int segmentLength = std::min(mN, length - k * mN);
        ScaledCopy(staging, mResponse.Data() + static_cast<size_t>(k) * mN, 1.0 / (2 * mN),
                   segmentLength);  // a power of two: exact
        ClearSamples(staging + segmentLength, 2 * mN - segmentLength);
        FftPlans1::RealForward(staging, mPartitions.Data() + static_cast<size_t>(k) * mBins, 2 * mN);
    }
}

void PartitionedConvolver1::ClearResponse()
{
    mHasResponse = false;
    mKeepsHistory = false;
    mActive.Resize(0, false);
    // As a response of one unit sample: alternating sum 1, transform length 2N.
    mNyquistScale = 1.0 / (2 * mN);
    mNyquistSpan = 2;
    mHistoryDepth = 1;
    mNyquistTerms.Resize(mNyquistSpan, false);
    mHistorySilent.Resize(1, false);
    ClearHistory();
}

void PartitionedConvolver1::ClearHistory()
{
    mBlocksSeen = 0;
    mHistoryPos = 0;
    mNyquistPos = 0;
    mPreviousId = 0;
}

void PartitionedConvolver1::PushNyquistTerm(double alternatingSum)
{
    mNyquistPos = (mNyquistPos + 1) % mNyquistSpan;
    mNyquistTerms[mNyquistPos] = alternatingSum * mNyquistScale;
    mBlocksSeen = std::min(mBlocksSeen + 1, kBlocksSeenLimit);
}

double PartitionedConvolver1::NyquistTerms() const
{
    double sum = 0.0;
    const int count = std::min(mNyquistSpan, mBlocksSeen);
    for (int age = 0; age < count; ++age)
        sum += mNyquistTerms[Slot(mNyquistPos, mNyquistSpan, age)];
    return sum;
}

void PartitionedConvolver1::ProcessWithoutResponse(const double* x, double* out)
{
    const bool silent = IsSilentBlock(x, mN);
    PushNyquistTerm(silent ? 0.0 : AlternatingSum(x, mN));
    if (out)
        SubtractAlternating(out, silent ? nullptr : x, mN, NyquistTerms());
}

const Complex* PartitionedConvolver1::PreviousSpectrum(const double* previous)
{
    if (mBlocksSeen < 2 || mPreviousSilent)
        return nullptr;
    BlockSpectrumCache1::Block block;
    if (mCache->Recall(mPreviousId, block))
        return block.spectrum;
    assert(previous);
    return previous ? mCache->Find(previous).spectrum : nullptr;
}

void PartitionedConvolver1::ProcessBlock(const double* x, const double* previous, double* out)
{
    if (!mHasResponse)
    {
        ProcessWithoutResponse(x, out);
        return;
    }
    if (out)
        TransformPartitions(mActive.Size());
    else if (!mFreshResponse)
        TransformPartitions(1);
    mFreshResponse = false;
    BlockSpectrumCache1::Block block = mCache->Find(x);
    PushNyquistTerm(block.silent ? 0.0 : block.spectrum[mN].re);

    if (mKeepsHistory)
    {
        mHistoryPos = (mHistoryPos + 1) % mHistoryDepth;
        mHistorySilent[mHistoryPos] = block.silent ? 1 : 0;
        if (!block.silent)
            std::memcpy(static_cast<void*>(mHistory.Data() + static_cast<size_t>(mHistoryPos) * mBins), block.spectrum,
                        sizeof(Complex) * static_cast<size_t>(mBins));
        if (!out)
            return;
        // Spectrum of the block `age` blocks back; null when silent or from before the last clear.
        auto spectrumAt = [this](int age) -> const Complex* {
            if (age >= mBlocksSeen)
                return nullptr;
            const int slot = Slot(mHistoryPos, mHistoryDepth, age);
            return mHistorySilent[slot] ? nullptr : mHistory.Data() + static_cast<size_t>(slot) * mBins;
        };
        bool any = false;
        for (int i = 0; i < mActive.Size(); ++i)
        {
            const int k = mActive[i];
            const Complex* x0 = spectrumAt(k);
            const Complex* x1 = spectrumAt(k + 1);
            if (!x0 && !x1)
                continue;
            MultiplyBins(mProduct.Data(), x0, x1, mPartitions.Data() + static_cast<size_t>(k) * mBins, mBins, any);
            any = true;
        }
        Inverse(any, out);
        return;
    }

    if (out)
    {
        const Complex* x0 = block.spectrum;
        const Complex* x1 = mActive.Size() > 0 ? PreviousSpectrum(previous) : nullptr;
        const bool any = mActive.Size() > 0 && (x0 || x1);
        if (any)
            MultiplyBins(mProduct.Data(), x0, x1, mPartitions.Data(), mBins, false);
        Inverse(any, out);
    }
    mPreviousId = block.id;
    mPreviousSilent = block.silent;
}

void PartitionedConvolver1::Inverse(bool any, double* out)
{
    if (any)
        FftPlans1::RealInverse(mProduct.Data(), mTime.Data(), 2 * mN);
    SubtractAlternating(out, any ? mTime.Data() : nullptr, mN, NyquistTerms());
}
