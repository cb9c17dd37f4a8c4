/*
 * Moves audio file reading and writing onto a second thread, with chunks passed through bounded
 * queues. PrefetchingReader's thread fills chunks that Read copies out; BackgroundWriter's Write
 * fills chunks that its thread writes to the file. In both, a second queue carries used chunks
 * back so their buffers are reused. Closing the main queue ends the exchange, and errors or
 * exceptions from the thread reach the caller through Read or Finish.
 */
#include "tools/cirrane/BackgroundAudioIo.h"

#include <algorithm>

namespace
{
constexpr size_t kQueuedChunks = 4;
// Besides the four queued chunks, one can be in use on each side, six in all.
constexpr size_t kSpareChunks = kQueuedChunks + 2;  // every chunk there is: a push never waits

// A spare chunk when there is one, else a new one; channels x frames either way.
AudioChunk TakeChunk(ChunkQueue& spare, int channels, int64_t frames)
{
    AudioChunk chunk;
    if (!spare.TryPop(chunk))
        chunk.channels.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
    // A reused chunk keeps its buffers and old samples; only the first `frames` of each channel
    // count.
    chunk.frames = 0;
    return chunk;
}
}

// Waits while the queue is full. False means it was closed, and the chunk is then not moved from.
bool ChunkQueue::Push(AudioChunk&& chunk)
{
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return mClosed || mChunks.size() < mCapacity; });
    if (mClosed)
        return false;
    mChunks.push_back(std::move(chunk));
    mChanged.notify_all();
    return true;
}

// Chunks queued before Close are still handed out; false comes only once the queue is closed and
// empty.
bool ChunkQueue::Pop(AudioChunk& chunk)
{
    std::unique_lock lock(mMutex);
    mChanged.wait(lock, [this] { return mClosed || !mChunks.empty(); });
    return TakeFront(chunk);
}

bool ChunkQueue::TryPop(AudioChunk& chunk)
{
    std::lock_guard lock(mMutex);
    return TakeFront(chunk);
}

// The caller must hold mMutex. The notification wakes a Push waiting for room.
bool ChunkQueue::TakeFront(AudioChunk& chunk)
{
    if (mChunks.empty())
        return false;
    chunk = std::move(mChunks.front());
    mChunks.pop_front();
    mChanged.notify_all();
    return true;
}

void ChunkQueue::Close()
{
    std::lock_guard lock(mMutex);
    mClosed = true;
    mChanged.notify_all();
}

// The thread uses the queues as soon as it starts, so mThread must be initialised after them.
PrefetchingReader::PrefetchingReader(AudioFileReader& reader, int64_t chunkFrames)
    : mReader(reader), mChunkFrames(chunkFrames), mQueue(kQueuedChunks), mSpare(kSpareChunks), mThread([this] {
          Run();
      })
{
}

PrefetchingReader::~PrefetchingReader()
{
    // Wakes the thread if it is waiting in Push, which then returns false and ends Run; without
    // this, join could wait forever.
    mQueue.Close();
    mThread.join();
}

void PrefetchingReader::Run()
{
    try
    {
        for (;;)
        {
            AudioChunk chunk = TakeChunk(mSpare, mReader.Channels(), mChunkFrames);
            std::vector<double*> out;
            for (auto& c : chunk.channels)
                out.push_back(c.data());
            chunk.frames = mReader.Read(out.data(), mChunkFrames);
            if (chunk.frames < 0)
                mFailed = true;
            // A short chunk is still passed on; only a count of 0 or below ends the loop.
            if (chunk.frames <= 0 || !mQueue.Push(std::move(chunk)))
                break;
        }
    }
    catch (...)
    {
        mException = std::current_exception();
        mFailed = true;
    }
    // Reached after an exception too, so Read cannot wait forever for another chunk.
    mQueue.Close();
}

// Chunks read before a failure are delivered first. With 24 frames left in the current chunk, a
// request for 100 copies those, then 76 from the next if it holds that many.
int64_t PrefetchingReader::Read(double* const* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames)
    {
        if (mOffset == mCurrent.frames)
        {
            mOffset = 0;
            if (!mCurrent.channels.empty())
                mSpare.Push(std::move(mCurrent));
            if (!mQueue.Pop(mCurrent))
            {
                // Matches mOffset, so a further Read comes back here and gets the same end or
                // error instead of using the moved-out chunk.
                mCurrent.frames = 0;
                // The queue is closed only after mFailed and mException are set, under its mutex.
                if (mException)
                    std::rethrow_exception(mException);
                return mFailed ? -1 : done;
            }
        }
        const int64_t n = std::min(frames - done, mCurrent.frames - mOffset);
        for (size_t c = 0; c < mCurrent.channels.size(); ++c)
            std::copy_n(mCurrent.channels[c].begin() + mOffset, n, out[c] + done);
        mOffset += n;
        done += n;
    }
    return done;
}

BackgroundWriter::BackgroundWriter(AudioFileWriter& writer, int channels, int64_t chunkFrames)
    : mWriter(writer),
      mChannelCount(channels),
      mChunkFrames(chunkFrames),
      mQueue(kQueuedChunks),
      mSpare(kSpareChunks),
      mThread([this] { Run(); })
{
    NewChunk();
}

// Without Finish, chunks already queued are still written, but a partly filled mCurrent is
// dropped. After Finish the thread is already joined, hence the test.
BackgroundWriter::~BackgroundWriter()
{
    mQueue.Close();
    if (mThread.joinable())
        mThread.join();
}

void BackgroundWriter::NewChunk()
{
    mCurrent = TakeChunk(mSpare, mChannelCount, mChunkFrames);
}

void BackgroundWriter::Run()
{
    AudioChunk chunk;
    while (mQueue.Pop(chunk))
    {
        if (mFailed)
            continue;  // the rest is dropped, so that Write never waits
        try
        {
            std::vector<const double*> in;
            for (const auto& c : chunk.channels)
                in.push_back(c.data());
            mFailed = !mWriter.Write(in.data(), chunk.frames, mError);
        }
        catch (...)
        {
            mException = std::current_exception();
            mFailed = true;
        }
        mSpare.Push(std::move(chunk));
    }
}

// Only copies and queues, so true does not mean the samples reached the file; Finish reports write
// failures.
bool BackgroundWriter::Write(const double* const* in, int64_t frames)
{
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t n = std::min(frames - done, mChunkFrames - mCurrent.frames);
        for (int c = 0; c < mChannelCount; ++c)
            std::copy_n(in[c] + done, n, mCurrent.channels[static_cast<size_t>(c)].begin() + mCurrent.frames);
        mCurrent.frames += n;
        done += n;
        if (mCurrent.frames == mChunkFrames)
        {
            if (!mQueue.Push(std::move(mCurrent)))
                return false;
            NewChunk();
        }
    }
    return true;
}

// Call it once, after the last Write: a second join would throw. mException, mFailed and mError
// are read only after the join, when the thread no longer changes them.
bool BackgroundWriter::Finish(std::string& error)
{
    if (mCurrent.frames > 0)
        mQueue.Push(std::move(mCurrent));
    mQueue.Close();
    mThread.join();
    if (mException)
        std::rethrow_exception(mException);
    if (mFailed)
        error = mError;
    return !mFailed;
}
