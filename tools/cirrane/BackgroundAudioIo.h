#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/cirrane/AudioFile.h"

// Planar frames moved between the render loop and a file thread. Chunks go
// back and forth between a full and a spare queue, so a render allocates only
// its first few.
struct AudioChunk
{
    std::vector<std::vector<double>> channels;
    int64_t frames = 0;
};

// A bounded queue of chunks between one producer and one consumer thread.
class ChunkQueue
{
public:
    explicit ChunkQueue(size_t capacity) : mCapacity(capacity) {}
    // Blocks while full; false once the queue is closed.
    bool Push(AudioChunk&& chunk);
    // Blocks while empty; false when it is empty and closed.
    bool Pop(AudioChunk& chunk);
    // Takes a chunk only when one is waiting.
    bool TryPop(AudioChunk& chunk);
    void Close();

private:
    // With mMutex held.
    bool TakeFront(AudioChunk& chunk);

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<AudioChunk> mChunks;
    size_t mCapacity;
    bool mClosed = false;
};

// Reads a file ahead on its own thread, so decoding overlaps the rendering.
// An exception on that thread (out of memory) is thrown again by Read.
class PrefetchingReader
{
public:
    PrefetchingReader(AudioFileReader& reader, int64_t chunkFrames);
    ~PrefetchingReader();
    // As AudioFileReader::Read: frames read into out[c], 0 at the end, -1 on error.
    int64_t Read(double* const* out, int64_t frames);

private:
    void Run();

    AudioFileReader& mReader;
    int64_t mChunkFrames;
    ChunkQueue mQueue;
    ChunkQueue mSpare;  // chunks read out, handed back for reuse
    AudioChunk mCurrent;
    int64_t mOffset = 0;
    bool mFailed = false;           // written by the file thread before it closes the queue
    std::exception_ptr mException;  // likewise
    std::thread mThread;
};

// Writes a file on its own thread, so encoding overlaps the rendering. An
// exception on that thread (out of memory) is thrown again by Finish.
class BackgroundWriter
{
public:
    BackgroundWriter(AudioFileWriter& writer, int channels, int64_t chunkFrames);
    ~BackgroundWriter();
    bool Write(const double* const* in, int64_t frames);
    // Writes what is left and waits for the file thread; false with the error.
    bool Finish(std::string& error);

private:
    void Run();
    void NewChunk();

    AudioFileWriter& mWriter;
    int mChannelCount;
    int64_t mChunkFrames;
    ChunkQueue mQueue;
    ChunkQueue mSpare;  // chunks written out, handed back for reuse
    AudioChunk mCurrent;
    bool mFailed = false;           // file thread only until joined
    std::exception_ptr mException;  // likewise
    std::string mError;
    std::thread mThread;
};
