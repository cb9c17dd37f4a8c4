/*
 * Turns the shared input history into one ear's delayed output. The response in force and the next
 * one sit in two slots, each with its own convolution buffer, so the next can be built and
 * transformed while the other still sounds. Finish joins the two buffers and its last piece swaps
 * the slots. Both convolutions must be complete before Finish is called with first at 0, since
 * that call fixes the path for the whole block.
 */
#include "engine/render/EarRenderer1.h"

#include <cmath>

#include "engine/convolution/VectorKernels.h"
#include "engine/hrtf/ResponseSource1.h"

void EarRenderer1::Prepare(int blockLength, int maxResponseLength, double maxDelay)
{
    mN = blockLength;
    for (ResponseSpectra1& spectra : mSpectra)
        spectra.Prepare(blockLength, maxResponseLength);
    mInForceOut.Resize(mN, false);
    mNextOut.Resize(mN, false);
    mMix.Resize(mN, false);
    mDelay.Prepare(maxDelay, mN);
    Restart();
}

void EarRenderer1::Restart()
{
    mHasResponse = false;
    mHasNext = false;
    mFresh = true;
    mDelay.Clear();
}

bool EarRenderer1::BuildNext(const IResponseSource1& source, int ear, const ResponseKey1& key)
{
    ResponseSpectra1& next = mSpectra[1 - mInForce];
    if (!source.BuildResponse(next.Samples(), ear, key.elevation, key.azimuth))
        return false;
    next.Begin(next.Samples().Size());
    mNextKey = key;
    mHasNext = true;
    return true;
}

bool EarRenderer1::TransformNext(int count)
{
    return !mHasNext || mSpectra[1 - mInForce].TransformSome(count);
}

void EarRenderer1::ConvolveInForce(const SpectrumHistory1& history, Complex* product, double* time)
{
    if (mHasResponse && mInForceOut.Size() == mN)
        mSpectra[mInForce].Convolve(history, product, time, mInForceOut.Data());
}

void EarRenderer1::ConvolveNext(const SpectrumHistory1& history, Complex* product, double* time)
{
    if (!mHasNext || mNextOut.Size() != mN)
        return;
    ResponseSpectra1& next = mSpectra[1 - mInForce];
    // Convolve sums only transformed partitions, so those TransformNext left over are done here.
    next.TransformRest();
    next.Convolve(history, product, time, mNextOut.Data());
}

void EarRenderer1::Finish(double delay, int first, int count, double* out)
{
    if (mMix.Size() != mN || first < 0 || count <= 0 || first + count > mN)
        return;
    // After Restart there is no earlier delay to leave from, so the first block neither ramps nor
    // jumps.
    const double from = mFresh ? delay : mLastDelay;
    if (first == 0)
    {
        mJumping = std::fabs(delay - from) > kLargestRamp * mN;
        mFinishing = mJumping ? nullptr : Mix();
    }
    if (mJumping)
    {
        FinishJump(from, delay, first, count, out);
    }
    else
    {
        // A ramp from 30 to 38 samples in two half-block pieces runs 30 to 34, then 34 to 38.
        const double step = (delay - from) / mN;
        mDelay.Process(mFinishing ? mFinishing + first : nullptr, out, count, from + step * first,
                       from + step * (first + count));
    }
    // The last delay and the slots stay untouched until the final piece, as the earlier ones still
    // compute from them.
    if (first + count < mN)
        return;
    mLastDelay = delay;
    mFresh = false;
    if (mHasNext)
    {
        mInForce = 1 - mInForce;
        mKey = mNextKey;
        mHasResponse = true;
        mHasNext = false;
    }
}

void EarRenderer1::FinishJump(double from, double to, int first, int count, double* out)
{
    // Silence before a response comes in, as Mix fades in from.
    const double* before = mHasResponse ? mInForceOut.Data() : nullptr;
    const double* after = mHasNext ? mNextOut.Data() : before;
    // Both reads see the block from its start: the pieces before this one are staged again.
    const int staged = first + count;
    double* second = mMix.Data() + first;  // free: the block's responses are read unmixed
    mDelay.Stage(before, staged);
    mDelay.Read(first, count, from, out);
    // The line holds one staged stream, so the old one has to be read into out before this
    // replaces it.
    if (after != before)
        mDelay.Stage(after, staged);
    mDelay.Read(first, count, to, second);
    for (int i = 0; i < count; ++i)
    {
        const double f = static_cast<double>(first + i) / mN;
        out[i] = out[i] * (1.0 - f) + second[i] * f;
    }
    // Advancing earlier would shift the line under the pieces still to come, which stage the block
    // again from its start.
    if (staged == mN)
        mDelay.Advance(mN);
}

const double* EarRenderer1::Mix()
{
    if (!mHasNext)
        return mHasResponse ? mInForceOut.Data() : nullptr;
    if (mHasResponse)
    {
        CrossfadeLinear(mMix.Data(), mInForceOut.Data(), mNextOut.Data(), mN);
        return mMix.Data();
    }
    if (mFresh)
        return mNextOut.Data();
    // Nothing was heard through earlier blocks of signal: fade in.
    double* mix = mMix.Data();
    const double* next = mNextOut.Data();
    for (int i = 0; i < mN; ++i)
        mix[i] = next[i] * (static_cast<double>(i) / mN);
    return mix;
}
