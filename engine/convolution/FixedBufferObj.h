#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/buffers/ChannelList.h"

// Fixed-block adapter: gathers host blocks of up to N samples into blocks of
// exactly N per channel and hands processed blocks back in the host's block
// length, N samples later. Both queues always hold two channels; a mono
// input gets a silent second channel. Constructed on the main thread, which
// sizes the queues; the rest runs on the audio thread, with the plug-in's
// mutex held, and allocates nothing for calls of at most N.
class FixedBufferObj
{
public:
    explicit FixedBufferObj(int bufferSize);
    virtual ~FixedBufferObj() = default;

    // Empties the queues and restarts the N samples of leading silence.
    void Reset();
    // Appends one or two channels to the input queue.
    void PushInput(const ChannelList& in);
    // Moves the next N samples of each queued channel into the channels of
    // `block` (one or two); false, changing nothing, while fewer are queued.
    bool PullInput(ChannelList& block);
    // Samples per channel queued that no PullInput has taken yet.
    int QueuedInput() const { return mInBufs[0].size; }
    // Makes every channel of `block` N zeros.
    void PrepareOutput(ChannelList& block) const;
    void PushOutput(const ChannelList& block);
    // Delivers n samples per channel of `out` (n <= N); false, with zeros,
    // while within the leading silence or short of queued samples.
    bool PullOutput(ChannelList& out, int n);

    int BufferSize() const { return mBufferSize; }

private:
    // One channel's queue: a ring of 2N samples (a queue never holds more:
    // less than a block waiting plus a call of at most one), so that taking
    // samples from the front moves nothing.
    struct Ring
    {
        SampleBuf data;
        int start = 0;  // index of the front sample
        int size = 0;
        void Append(const double* src, int n);  // src null: zeros
        void CopyFront(double* dst, int n) const;
        void DropFront(int n);
    };
    using Queue = Ring[2];

    static void Push(Queue& queue, const ChannelList& in);

    int mBufferSize;
    int mLatencyLeft;
    Queue mInBufs;
    Queue mOutBufs;
};
