#pragma once

#include <cmath>

#include "engine/buffers/BufferHelpers.h"

// True when every sample of x[0 .. n) lies within the silence threshold;
// such a block transforms to nothing and is skipped.
inline bool IsSilentBlock(const double* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > kSilenceThreshold)
            return false;
    return true;
}
