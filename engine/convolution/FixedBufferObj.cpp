#include "engine/convolution/FixedBufferObj.h"

#include <algorithm>

namespace
{
constexpr size_t kChannels = 2;
}

FixedBufferObj::FixedBufferObj(int bufferSize)
    : mBufferSize(std::max(bufferSize, 1)), mLatencyLeft(mBufferSize), mInBufs(kChannels), mOutBufs(kChannels)
{
    // A queue never holds more than two blocks (less than one waiting, plus a
    // call of at most one): room for that is made here, off the audio path.
    for (size_t c = 0; c < kChannels; ++c)
    {
        mInBufs[c].Reserve(2 * mBufferSize);
        mOutBufs[c].Reserve(2 * mBufferSize);
    }
}

void FixedBufferObj::Reset()
{
    for (size_t c = 0; c < kChannels; ++c)
    {
        mInBufs[c].Resize(0, false);
        mOutBufs[c].Resize(0, false);
    }
    mLatencyLeft = mBufferSize;
}

void FixedBufferObj::Push(ChannelList& queue, const ChannelList& in)
{
    for (size_t c = 0; c < kChannels && c < in.size(); ++c)
        queue[c].Append(in[c].Data(), in[c].Size());
    // A mono input keeps the second channel in step with silence.
    if (in.size() == 1)
        AppendZeros(queue[1], in[0].Size());
}

void FixedBufferObj::PushInput(const ChannelList& in) { Push(mInBufs, in); }

void FixedBufferObj::PushOutput(const ChannelList& block) { Push(mOutBufs, block); }

bool FixedBufferObj::PullInput(ChannelList& block)
{
    const int n = mBufferSize;
    if (mInBufs[0].Size() < n || mInBufs[1].Size() < n)
        return false;
    for (size_t c = 0; c < kChannels && c < block.size(); ++c)
    {
        block[c].Resize(n, false);
        if (block[c].Size() == n)
            std::copy(mInBufs[c].Data(), mInBufs[c].Data() + n, block[c].Data());
    }
    for (SampleBuf& queue : mInBufs)
        DropFront(queue, n);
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
    if (mOutBufs[0].Size() >= n && mOutBufs[1].Size() >= n && mLatencyLeft <= n)
    {
        const int due = n - mLatencyLeft;
        for (size_t c = 0; c < out.size(); ++c)
        {
            SampleBuf& channel = out[c];
            channel.Resize(n, false);
            ClearSamples(channel);
            if (c < kChannels && channel.Size() == n && due > 0)
                std::copy(mOutBufs[c].Data(), mOutBufs[c].Data() + due, channel.Data() + mLatencyLeft);
        }
        for (SampleBuf& queue : mOutBufs)
            DropFront(queue, due);
        mLatencyLeft = 0;
        return true;
    }
    for (SampleBuf& channel : out)
        ClearSamples(channel);
    mLatencyLeft = std::max(mLatencyLeft - n, 0);
    return false;
}
