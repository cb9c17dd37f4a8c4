/*
 * Wraps the resampler with scratch buffers so that callers see their buffers replaced in place.
 * Prepare fixes the rates and sizes the scratch; each call then resamples into it, pads if asked,
 * and swaps the result with the caller's buffer.
 */
#include "engine/hrtf/ResampleBuffer.h"

#include <algorithm>
#include <utility>

#include "engine/convolution/FftConvolver6.h"

// Equal rates of 0 make Resample leave buffers unchanged until Prepare is called.
ResponseResampler1::ResponseResampler1() : mResampler(0.0, 0.0) {}

void ResponseResampler1::Prepare(double fromRate, double toRate, int inputLength, bool padToPowerOfTwo)
{
    mFromRate = fromRate;
    mToRate = toRate;
    mPad = padToPowerOfTwo;
    mResampler.SetRates(fromRate, toRate);
    mResampler.Prepare(inputLength);
    // Must follow the same cases as Resample, which does not pad at equal rates. 256 samples from
    // 44100 to 96000 Hz give 557, or 1024 when padded.
    const int count = fromRate == toRate ? inputLength : mResampler.OutputCount(inputLength);
    mPreparedLength = padToPowerOfTwo && fromRate != toRate ? NextPow2(count) : count;
    // The results are swapped into the caller's buffers, whose storage comes
    // back here: room for either length.
    mFirst.Reserve(std::max(mPreparedLength, inputLength));
    mSecond.Reserve(std::max(mPreparedLength, inputLength));
}

void ResponseResampler1::Resample(SampleBuf& buffer)
{
    if (buffer.Size() == 0 || mFromRate == mToRate)
        return;
    // The resampler leaves its output alone when the input rate is 0; emptied first, the scratch
    // cannot hand back samples from an earlier swap.
    mFirst.Resize(0, false);
    mResampler.Resample(buffer, mFirst);
    if (mPad)
        FftConvolver6::PadToPowerOfTwo(mFirst);
    std::swap(buffer, mFirst);
}

void ResponseResampler1::ResamplePair(SampleBuf& first, SampleBuf& second)
{
    // Resample sorts out empty buffers and equal rates for each buffer separately.
    if (first.Size() != second.Size() || first.Size() == 0 || mFromRate == mToRate)
    {
        Resample(first);
        Resample(second);
        return;
    }
    mFirst.Resize(0, false);
    mSecond.Resize(0, false);
    mResampler.ResamplePair(first, second, mFirst, mSecond);
    if (mPad)
    {
        FftConvolver6::PadToPowerOfTwo(mFirst);
        FftConvolver6::PadToPowerOfTwo(mSecond);
    }
    std::swap(first, mFirst);
    std::swap(second, mSecond);
}

void ResampleBuffer(SampleBuf& buffer, bool padToPowerOfTwo, double fromRate, double toRate)
{
    ResponseResampler1 resampler;
    resampler.Prepare(fromRate, toRate, buffer.Size(), padToPowerOfTwo);
    resampler.Resample(buffer);
}

void ResampleBuffers(SampleBuf& first, SampleBuf& second, bool padToPowerOfTwo, double fromRate, double toRate)
{
    ResponseResampler1 resampler;
    resampler.Prepare(fromRate, toRate, first.Size(), padToPowerOfTwo);
    resampler.ResamplePair(first, second);
}
