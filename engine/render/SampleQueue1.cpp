/*
 * Keeps samples in a ring described by a read position and a count; the write position is derived
 * from both, and copies are split where the ring wraps.
 */
#include "engine/render/SampleQueue1.h"

#include <algorithm>
#include <cstring>

void SampleQueue1::Reserve(int capacity)
{
    mRing.Resize(std::max(capacity, 1), false);
    Clear();
}

void SampleQueue1::Clear()
{
    mRead = 0;
    mSize = 0;
}

void SampleQueue1::Push(const double* in, int n)
{
    const int capacity = mRing.Size();
    n = std::min(n, capacity - mSize);
    // An unreserved ring has capacity 0: the max avoids a division by zero, and n is then at most
    // 0, so nothing is copied.
    int write = (mRead + mSize) % std::max(capacity, 1);
    for (int done = 0; done < n;)
    {
        const int run = std::min(n - done, capacity - write);
        if (in)
            std::memcpy(mRing.Data() + write, in + done, sizeof(double) * static_cast<size_t>(run));
        else
            ClearSamples(mRing.Data() + write, run);
        done += run;
        write = (write + run) % capacity;
    }
    mSize += std::max(n, 0);
}

void SampleQueue1::Pull(double* out, int n)
{
    const int capacity = mRing.Size();
    const int available = std::min(std::max(n, 0), mSize);
    for (int done = 0; done < available;)
    {
        // With capacity 10 and mRead at 8, pulling 5 samples copies 2, then 3 from the start.
        const int run = std::min(available - done, capacity - mRead);
        if (out)
            std::memcpy(out + done, mRing.Data() + mRead, sizeof(double) * static_cast<size_t>(run));
        done += run;
        mRead = (mRead + run) % capacity;
    }
    mSize -= available;
    if (out && available < n)
        ClearSamples(out + available, n - available);
}
