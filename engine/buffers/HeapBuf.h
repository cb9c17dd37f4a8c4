#pragma once

// Growable byte storage under the engine's sample buffers. Capacity grows by a
// fixed rule so that block processing (appends, front removals) seldom
// reallocates; a failed allocation leaves the buffer as it was.
class HeapBuf
{
public:
    explicit HeapBuf(int granularity = 4096) : mGranularity(granularity) {}
    HeapBuf(const HeapBuf& other);
    HeapBuf(HeapBuf&& other) noexcept;
    HeapBuf& operator=(const HeapBuf& other);
    HeapBuf& operator=(HeapBuf&& other) noexcept;
    ~HeapBuf();

    // Null whenever the size is 0, even while storage is kept.
    void* Data() const { return mSize > 0 ? mStorage : nullptr; }
    int Size() const { return mSize; }
    int Capacity() const { return mCapacity; }

    // Returns Data(); the size is unchanged if storage cannot be obtained.
    void* Resize(int bytes, bool allowShrink = true);

    // Capacity chosen for a buffer that must hold `bytes` bytes.
    static int CapacityFor(int bytes);

private:
    bool Reallocate(int capacity);

    void* mStorage = nullptr;
    int mCapacity = 0;
    int mSize = 0;
    int mGranularity;
};
