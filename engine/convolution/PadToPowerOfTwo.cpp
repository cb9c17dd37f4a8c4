/*
 * Zero-pads a buffer to a power of two, as the transforms require.
 */
#include "engine/convolution/FftConvolver6.h"

void FftConvolver6::PadToPowerOfTwo(SampleBuf& buffer)
{
    ResizeZeroPadded(buffer, NextPow2(buffer.Size()));
}
