#pragma once

#include <cstdint>

#include "engine/buffers/Complex.h"

// Spectra of signal blocks, remembered by content for the calling thread.
// The engine convolves one mono block with two convolvers per ear; comparing
// the block's samples with a remembered one costs far less than transforming
// it again, so each block is transformed once per thread however many
// convolvers see it. Being per thread, the cache takes no lock. Pointers it
// returns are not kept across calls: a convolver keeps a block's id and asks
// again, so a host may move an instance between threads freely (the block
// is then transformed again). Audio thread.
class BlockSpectrumCache1
{
public:
    struct Block
    {
        // n + 1 bins of the 2n-point real transform of x followed by n zeros,
        // unscaled; null when the block is silent.
        const Complex* spectrum = nullptr;
        // Every sample within the silence threshold: such a block transforms to nothing.
        bool silent = true;
        // Unique in the process; 0 for no block.
        uint64_t id = 0;
    };

    // The block holding x[0 .. n). Its spectrum stays valid through one more
    // Find or Recall on this thread (a miss replaces the least recently used
    // entry). A thread's first blocks of a length allocate its cache entries.
    static Block Find(const double* x, int n);
    // The block with that id, if this thread still holds it.
    static bool Recall(uint64_t id, Block& block);
};
