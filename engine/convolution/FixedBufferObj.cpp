/*
 * Regroups two-channel audio between calls of varying length and blocks of exactly N samples.
 * PushInput fills one pair of rings and PullInput empties it a block at a time; PushOutput fills a
 * second pair from which PullOutput serves the caller. A call therefore pushes its input, pulls
 * and processes while PullInput returns true, pushes each result, and pulls its output last.
 */
#include "engine/convolution/FixedBufferObj.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace
{
constexpr size_t kChannels = 2;
}

void FixedBufferObj::Ring::Append(const double* src, int n)
{
    const int capacity = data.Size();
    assert(n <= capacity - size);  // calls of at most N never fill it
    n = std::min(n, capacity - size);
    // The max only avoids a modulo by zero: with no storage n is already 0 and the loop does not
    // run. With capacity 8, start 6 and size 1, three samples go to index 7, then 0 and 1.
    int write = (start + size) % std::max(capacity, 1);
    for (int done = 0; done < n;)
    {
        const int chunk = std::min(n - done, capacity - write);
        if (src)
            std::memcpy(data.Data() + write, src + done, sizeof(double) * static_cast<size_t>(chunk));
        else
            ClearSamples(data.Data() + write, chunk);
        done += chunk;
        write = (write + chunk) % capacity;
    }
    size += n;
}

// Does not check n against size, so callers must first make sure that n samples are queued.
void FixedBufferObj::Ring::CopyFront(double* dst, int n) const
{
    const int capacity = data.Size();
    int read = start;
    for (int done = 0; done < n;)
    {
        const int chunk = std::min(n - done, capacity - read);
        std::memcpy(dst + done, data.Data() + read, sizeof(double) * static_cast<size_t>(chunk));
        done += chunk;
        read = (read + chunk) % capacity;
    }
}

void FixedBufferObj::Ring::DropFront(int n)
{
    n = std::min(n, size);
    start = data.Size() > 0 ? (start + n) % data.Size() : 0;
    size -= n;
}

FixedBufferObj::FixedBufferObj(int bufferSize) : mBufferSize(std::max(bufferSize, 1)), mLatencyLeft(mBufferSize)
{
    for (size_t c = 0; c < kChannels; ++c)
    {
        mInBufs[c].data.Resize(2 * mBufferSize, false);
        mOutBufs[c].data.Resize(2 * mBufferSize, false);
    }
}

void FixedBufferObj::Reset()
{
    for (size_t c = 0; c < kChannels; ++c)
        mInBufs[c].start = mInBufs[c].size = mOutBufs[c].start = mOutBufs[c].size = 0;
    mLatencyLeft = mBufferSize;
}

void FixedBufferObj::Push(Queue& queue, const ChannelList& in)
{
    for (size_t c = 0; c < kChannels && c < in.size(); ++c)
        queue[c].Append(in[c].Data(), in[c].Size());
    // A mono input keeps the second channel in step with silence.
    if (in.size() == 1)
        queue[1].Append(nullptr, in[0].Size());
}

void FixedBufferObj::PushInput(const ChannelList& in)
{
    Push(mInBufs, in);
}

void FixedBufferObj::PushOutput(const ChannelList& block)
{
    Push(mOutBufs, block);
}

bool FixedBufferObj::PullInput(ChannelList& block)
{
    const int n = mBufferSize;
    if (mInBufs[0].size < n || mInBufs[1].size < n)
        return false;
    for (size_t c = 0; c < kChannels && c < block.size(); ++c)
    {
        block[c].Resize(n, false);
        if (block[c].Size() == n)
            mInBufs[c].CopyFront(block[c].Data(), n);
    }
    // Both queues advance even when the block has one channel, which keeps the channels aligned.
    for (Ring& queue : mInBufs)
        queue.DropFront(n);
    return true;
}

void FixedBufferObj::PrepareOutput(ChannelList& block) const
{
    for (SampleBuf& channel : block)
    {
        channel.Resize(mBufferSize, false);
        ClearSamples(channel);
    }
}

bool FixedBufferObj::PullOutput(ChannelList& out, int n)
{
    n = std::max(n, 0);
    // The silence may end inside a call. With N = 64 and calls of 48, the first gives zeros and
    // leaves 16; the second gives 16 zeros and 32 samples, and 32 of the processed 64 stay queued.
    if (mOutBufs[0].size >= n && mOutBufs[1].size >= n && mLatencyLeft <= n)
    {
        const int due = n - mLatencyLeft;
        for (size_t c = 0; c < out.size(); ++c)
        {
            SampleBuf& channel = out[c];
            channel.Resize(n, false);
            ClearSamples(channel);
            if (c < kChannels && channel.Size() == n && due > 0)
                mOutBufs[c].CopyFront(channel.Data() + mLatencyLeft, due);
        }
        // Dropped even if a channel could not be resized, so timing holds.
        for (Ring& queue : mOutBufs)
            queue.DropFront(due);
        mLatencyLeft = 0;
        return true;
    }
    for (SampleBuf& channel : out)
        ClearSamples(channel);
    mLatencyLeft = std::max(mLatencyLeft - n, 0);
    return false;
}
