#include "engine/hrtf/ResampleBuffer.h"

#include "engine/convolution/FftConvolver6.h"
#include "engine/hrtf/Resampler2.h"

void ResampleBuffer(SampleBuf& buffer, bool padToPowerOfTwo, double fromRate, double toRate)
{
    if (buffer.Size() == 0 || fromRate == toRate)
        return;
    // Per-thread scratch, kept between calls so that steady state allocates nothing.
    thread_local SampleBuf resampled;
    resampled.Resize(0, false);
    Resampler2 resampler(fromRate, toRate);
    resampler.Resample(buffer, resampled);
    if (padToPowerOfTwo)
        FftConvolver6::PadToPowerOfTwo(resampled);
    buffer.CopyFrom(resampled);
}

void ResampleBuffers(SampleBuf& first, SampleBuf& second, bool padToPowerOfTwo, double fromRate, double toRate)
{
    if (first.Size() != second.Size() || first.Size() == 0 || fromRate == toRate)
    {
        ResampleBuffer(first, padToPowerOfTwo, fromRate, toRate);
        ResampleBuffer(second, padToPowerOfTwo, fromRate, toRate);
        return;
    }
    thread_local SampleBuf resampledFirst, resampledSecond;
    resampledFirst.Resize(0, false);
    resampledSecond.Resize(0, false);
    Resampler2 resampler(fromRate, toRate);
    resampler.ResamplePair(first, second, resampledFirst, resampledSecond);
    if (padToPowerOfTwo)
    {
        FftConvolver6::PadToPowerOfTwo(resampledFirst);
        FftConvolver6::PadToPowerOfTwo(resampledSecond);
    }
    first.CopyFrom(resampledFirst);
    second.CopyFrom(resampledSecond);
}
