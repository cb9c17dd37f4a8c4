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
