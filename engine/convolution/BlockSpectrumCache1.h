#pragma once

#include <cstdint>

#include "engine/buffers/BufferHelpers.h"

// Spectra of signal blocks, remembered by content. The engine convolves one
// mono block with two convolvers per ear; comparing the block's samples with
// a remembered one costs far less than transforming it again, so each block
// is transformed once however many convolvers see it. One cache belongs to
// one plug-in instance and is shared by its convolvers, which run under that
// instance's mutex: no lock, and nothing depends on the calling thread.
// Constructed on the main thread (allocates); Find and Recall run on the
// audio thread and allocate nothing.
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
        // Unique within this cache; 0 for no block.
        uint64_t id = 0;
    };

    // Entries for blocks of blockLength samples (a power of two whose
    // double has a transform).
    explicit BlockSpectrumCache1(int blockLength);
    BlockSpectrumCache1(const BlockSpectrumCache1&) = delete;
    BlockSpectrumCache1& operator=(const BlockSpectrumCache1&) = delete;

    int BlockLength() const { return mN; }

    // The block holding x[0 .. BlockLength()). Its spectrum stays valid
    // through one more Find or Recall (a miss replaces the least recently
    // used entry).
    Block Find(const double* x);
    // The block with that id, if the cache still holds it.
    bool Recall(uint64_t id, Block& block);

private:
    // Enough for the current and the previous block of both convolvers of
    // both ears, should their blocks ever fall out of step.
    static constexpr int kEntries = 4;

    struct Entry
    {
        SampleBuf samples;  // the block, for comparison
        ComplexBuf spectrum;
        bool silent = true;
        uint64_t id = 0;
        uint64_t lastUse = 0;
    };

    Block Use(Entry& e);

    int mN;
    Entry mEntries[kEntries];
    SampleBuf mPadded;  // transform input: the block, then n zeros
    uint64_t mClock = 0;
    uint64_t mNextId = 1;
};
