#include "engine/convolution/PartitionedConvolver1.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/convolution/BlockSpectrumCache1.h"
#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/SilentBlock.h"

// How the output is formed. With X_b the 2N-point spectrum of block b padded
// with N zeros and H_k that of response partition k, the frame
// IFFT(sum_k X_(b-k) H_k) holds 2N samples of linear convolution starting at
// block b; output block b is its first half plus the second half of frame
// b - 1. A shift by N is a sign flip of the odd bins (D), so output block b is
// the first half of IFFT(sum_k Z_(b-k) H_k) with Z_m = X_m + D X_(m-1). Blocks
// from before the last clear count as zero. Nothing but the block spectra is
// carried from block to block, so a block whose output is not wanted needs no
// transform at all.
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

// y (= or +=) (x + D p) h, bin by bin; x or p may be absent.
template <bool kAccumulate, bool kHasX, bool kHasP>
void Product(Complex* __restrict y, const Complex* __restrict x, const Complex* __restrict p,
             const Complex* __restrict h, int bins)
{
    for (int k = 0; k < bins; ++k)
    {
        double zr = 0.0;
        double zi = 0.0;
        if constexpr (kHasX)
        {
            zr = x[k].re;
            zi = x[k].im;
        }
        if constexpr (kHasP)
        {
            const double sign = (k & 1) ? -1.0 : 1.0;
            zr += sign * p[k].re;
            zi += sign * p[k].im;
        }
        const double re = zr * h[k].re - zi * h[k].im;
        const double im = zr * h[k].im + zi * h[k].re;
        if constexpr (kAccumulate)
        {
            y[k].re += re;
            y[k].im += im;
        }
        else
        {
            y[k].re = re;
            y[k].im = im;
        }
    }
}

template <bool kAccumulate>
void ProductOf(Complex* y, const Complex* x, const Complex* p, const Complex* h, int bins)
{
    if (x && p)
        Product<kAccumulate, true, true>(y, x, p, h, bins);
    else if (x)
        Product<kAccumulate, true, false>(y, x, p, h, bins);
    else
        Product<kAccumulate, false, true>(y, x, p, h, bins);
}

double AbsSum(const double* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += std::fabs(x[i]);
    return sum;
}

}

PartitionedConvolver1::PartitionedConvolver1(int blockLength) : mN(blockLength), mBins(blockLength + 1)
{
    // Even N keeps the sign of (-1)^n the same at every block start.
    assert(blockLength >= 2 && FftPlans1::IsSupportedLength(2 * blockLength));
    FftPlans1::Init();
    mProduct.Resize(mBins);
    mTime.Resize(2 * mN);
    ClearResponse();
}

void PartitionedConvolver1::SetResponse(const double* h, int length)
{
    assert(h && length > 0);
    const int count = (length + mN - 1) / mN;
    mPartitions.Resize(count * mBins, false);
    mActive.Resize(count, false);
    mActive.Resize(0, false);
    if (mPartitions.Size() != count * mBins || mTime.Size() != 2 * mN)
        return;

    const double threshold = kNegligiblePartition * AbsSum(h, length);
    const double scale = 1.0 / (2 * mN);  // a power of two: exact
    double* staging = mTime.Data();
    for (int k = 0; k < count; ++k)
    {
        const double* segment = h + static_cast<size_t>(k) * mN;
        const int segmentLength = std::min(mN, length - k * mN);
        if (AbsSum(segment, segmentLength) <= threshold)
            continue;
        for (int i = 0; i < segmentLength; ++i)
            staging[i] = segment[i] * scale;
        ClearSamples(staging + segmentLength, 2 * mN - segmentLength);
        FftPlans1::RealForward(staging, mPartitions.Data() + static_cast<size_t>(k) * mBins, 2 * mN);
        mActive.Append(&k, 1);
    }

    double alternating = 0.0;
    for (int i = 0; i < length; ++i)
        alternating += (i & 1) ? -h[i] : h[i];
    const int literalLength = 2 * std::max(mN, NextPow2(length));
    mNyquistScale = alternating / literalLength;
    mNyquistSpan = literalLength / mN;
    mPartitionCount = count;
    mHistoryDepth = count + 1;
    mHasResponse = true;
    mNyquistTerms.Resize(mNyquistSpan, false);
    mHistory.Resize(mHistoryDepth * mBins, false);
    mHistorySilent.Resize(mHistoryDepth, false);
    ClearHistory();
}

void PartitionedConvolver1::ClearResponse()
{
    mHasResponse = false;
    mPartitionCount = 0;
    mActive.Resize(0, false);
    // As a response of one unit sample: alternating sum 1, transform length 2N.
    mNyquistScale = 1.0 / (2 * mN);
    mNyquistSpan = 2;
    mHistoryDepth = 1;
    mNyquistTerms.Resize(mNyquistSpan, false);
    mHistory.Resize(mBins, false);
    mHistorySilent.Resize(1, false);
    ClearHistory();
}

void PartitionedConvolver1::ClearHistory()
{
    mBlocksSeen = 0;
    mHistoryPos = 0;
    mNyquistPos = 0;
}

void PartitionedConvolver1::ProcessBlock(const double* x, double* out)
{
    PushBlock(x);
    if (out)
        ComputeOutput(x, out);
}

void PartitionedConvolver1::PushBlock(const double* x)
{
    bool silent;
    double alternating = 0.0;
    mHistoryPos = (mHistoryPos + 1) % mHistoryDepth;
    if (mHasResponse)
    {
        const BlockSpectrumCache1::Block block = BlockSpectrumCache1::Find(x, mN);
        silent = block.silent;
        if (!silent)
        {
            std::memcpy(static_cast<void*>(mHistory.Data() + static_cast<size_t>(mHistoryPos) * mBins),
                        block.spectrum, sizeof(Complex) * static_cast<size_t>(mBins));
            alternating = block.spectrum[mN].re;
        }
    }
    else
    {
        silent = IsSilentBlock(x, mN);
        for (int i = 0; i < mN && !silent; ++i)
            alternating += (i & 1) ? -x[i] : x[i];
    }
    mHistorySilent[mHistoryPos] = silent ? 1 : 0;
    mNyquistPos = (mNyquistPos + 1) % mNyquistSpan;
    mNyquistTerms[mNyquistPos] = alternating * mNyquistScale;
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

void PartitionedConvolver1::ComputeOutput(const double* x, double* out)
{
    if (!mHasResponse)
    {
        if (mHistorySilent[mHistoryPos])
            ClearSamples(out, mN);
        else
            std::memcpy(out, x, sizeof(double) * static_cast<size_t>(mN));
    }
    else
    {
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
            const Complex* h = mPartitions.Data() + static_cast<size_t>(k) * mBins;
            if (any)
                ProductOf<true>(mProduct.Data(), x0, x1, h, mBins);
            else
                ProductOf<false>(mProduct.Data(), x0, x1, h, mBins);
            any = true;
        }
        if (any)
        {
            FftPlans1::RealInverse(mProduct.Data(), mTime.Data(), 2 * mN);
            std::memcpy(out, mTime.Data(), sizeof(double) * static_cast<size_t>(mN));
        }
        else
        {
            ClearSamples(out, mN);
        }
    }

    const double nyquist = NyquistTerms();
    if (nyquist != 0.0)
    {
        for (int i = 0; i < mN; i += 2)
        {
            out[i] -= nyquist;
            out[i + 1] += nyquist;
        }
    }
}
