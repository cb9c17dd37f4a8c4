#pragma once

#include "engine/buffers/TypedBuf.h"

// One spectrum bin; layout-compatible with a pair of doubles as FFT libraries expect.
struct Complex
{
    double re;
    double im;
};

using ComplexBuf = TypedBuf<Complex>;
