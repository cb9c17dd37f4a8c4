#pragma once

#include "engine/buffers/BufferHelpers.h"

// FFT block convolver. (Declaration to be completed with the convolver itself.)
class FftConvolver6
{
public:
    // Extends the buffer with zeros to NextPow2 of its length; existing samples stay.
    static void PadToPowerOfTwo(SampleBuf& buffer);
};
