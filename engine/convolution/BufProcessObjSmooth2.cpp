#include "engine/convolution/BufProcessObjSmooth2.h"

#include <algorithm>
#include <utility>

#include "engine/convolution/VectorKernels.h"

BufProcessObjSmooth2::BufProcessObjSmooth2(BufProcessObj2* current, BufProcessObj2* next, int bufferSize)
    : mCurrent(current), mNext(next), mBufferSize(bufferSize)
{
    mCurrent->Reset();
    mNext->Reset();
    EnterIdle();
}

BufProcessObjSmooth2::~BufProcessObjSmooth2()
{
    delete mCurrent;
    delete mNext;
    delete mPendingResponse;
}

void BufProcessObjSmooth2::EnterIdle()
{
    mInTransition = false;
    mStep = 0;
    mFadePos = -1.0;
    mResponseChanged = false;
}

void BufProcessObjSmooth2::Reserve(int maxFrames, int maxResponseLength)
{
    mCurrent->Reserve(maxFrames, maxResponseLength);
    mNext->Reserve(maxFrames, maxResponseLength);
    mCurrentOut.Reserve(maxFrames);
    mNextOut.Reserve(maxFrames);
    if (!mPendingResponse)
        mPendingResponse = new TypedBuf<double>();
    mPendingResponse->Reserve(maxResponseLength);
}

void BufProcessObjSmooth2::Reset()
{
    mCurrent->Reset();
    mNext->Reset();
    mHeardWithResponse = false;
    EnterIdle();
}

void BufProcessObjSmooth2::Reset(int bufferSize)
{
    mBufferSize = bufferSize;
    mCurrent->SetBufferSize(bufferSize);
    mNext->SetBufferSize(bufferSize);
    mCurrent->Reset();
    mNext->Reset();
    mHeardWithResponse = false;
    EnterIdle();
}

void BufProcessObjSmooth2::SetResponse(TypedBuf<double>* response)
{
    if (response != mPendingResponse)
        delete mPendingResponse;
    mPendingResponse = response;
    mResponseChanged = true;
}

TypedBuf<double>* BufProcessObjSmooth2::PendingSlot()
{
    mResponseChanged = true;
    // A response handed in while a warm-up runs is never installed: the next
    // call takes the flag down and the warm-up goes on with its own response.
    if (!WantsResponse())
        return nullptr;
    if (!mPendingResponse)
        mPendingResponse = new TypedBuf<double>();
    return mPendingResponse;
}

void BufProcessObjSmooth2::SetResponseCopy(const TypedBuf<double>& response)
{
    if (TypedBuf<double>* slot = PendingSlot())
        slot->CopyFrom(response);
}

void BufProcessObjSmooth2::SetResponseSwap(TypedBuf<double>& response)
{
    if (TypedBuf<double>* slot = PendingSlot())
        std::swap(*slot, response);
}

bool BufProcessObjSmooth2::Process(const double* input, double* output, int nFrames)
{
    const int n = std::max(nFrames, 0);
    if (mResponseChanged && !mHeardWithResponse && !mInTransition)
    {
        // Nothing convolved has been heard, so there is nothing to fade from:
        // the response goes straight to the heard processor, and the standby
        // one keeps in step with the signal for the first transition.
        mCurrent->SetResponse(mPendingResponse);
        mResponseChanged = false;
        mHeardWithResponse = true;
        const bool ok = mCurrent->Process(input, output, n);
        mNext->Process(input, nullptr, n);
        return ok;
    }
    if (mResponseChanged && mStep == 0)
    {
        mInTransition = true;
        mResponseChanged = false;
    }
    if (!mInTransition)
        return mCurrent->Process(input, output, n);

    if (mStep == 0 && mFadePos < 0.0)
    {
        mNext->SetResponse(mPendingResponse);
        mFadePos = 0.0;
    }

    mCurrentOut.Resize(n, false);
    mNextOut.Resize(n, false);
    const bool crossfade = mStep == 1;
    const bool currentOk = mCurrent->Process(input, mCurrentOut.Data(), n);
    // While warming up nobody hears the standby processor.
    const bool nextOk = mNext->Process(input, crossfade ? mNextOut.Data() : nullptr, n);
    if (!currentOk || !nextOk)
        return false;

    if (!crossfade)
    {
        if (output && n > 0)
            std::copy(mCurrentOut.Data(), mCurrentOut.Data() + n, output);
        double inc = mBufferSize > 0 ? static_cast<double>(n) / mBufferSize : 1.0;
        if (inc < 1.0)
            inc *= 0.5;
        mFadePos += inc;
        if (mFadePos >= 1.0)
            mStep = 1;
        return true;
    }

    // CrossfadeBuffers from 0 to 1 over the whole block, in a loop without its branches.
    if (output)
        CrossfadeLinear(output, mCurrentOut.Data(), mNextOut.Data(), n);
    std::swap(mCurrent, mNext);
    mFadePos = -1.0;
    mInTransition = false;
    mStep = 0;
    return true;
}
