#pragma once

#include "engine/buffers/BufferHelpers.h"

// A first-in first-out ring of samples: the renderer's output queue, one per
// ear. Reserved on the main thread; the rest runs on the audio thread and
// allocates nothing.
class SampleQueue1
{
public:
    // Main thread, may allocate: room for `capacity` samples queued at once.
    void Reserve(int capacity);
    void Clear();
    int Size() const { return mSize; }

    // Appends in[0 .. n) (null: zeros); what exceeds the room is dropped.
    void Push(const double* in, int n);
    // Takes the n oldest samples into out (null: discards them); those the
    // queue does not hold read as zeros.
    void Pull(double* out, int n);

private:
    SampleBuf mRing;
    int mRead = 0;
    int mSize = 0;
};
