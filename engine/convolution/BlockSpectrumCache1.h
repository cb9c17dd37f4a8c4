#pragma once

#include "engine/buffers/Complex.h"

// Spectra of signal blocks, remembered by content for the calling thread.
// The engine convolves one mono block with two convolvers per ear; comparing
// the block's samples with a remembered one costs far less than transforming
// it again, so each block is transformed once per thread however many
// convolvers see it. Being per thread, the cache takes no lock, and nothing
// it returns is kept across calls, so a host may move an instance between
// threads freely. Audio thread.
class BlockSpectrumCache1
{
public:
    struct Block
    {
        // n + 1 bins of the 2n-point real transform of x followed by n zeros,
        // unscaled; null when the block is silent.
        const Complex* spectrum;
        // Every sample within the silence threshold: such a block transforms to nothing.
        bool silent;
    };

    // The returned spectrum stays valid until the next Find on this thread.
    // The first blocks of each length allocate the thread's cache entries.
    static Block Find(const double* x, int n);
};
