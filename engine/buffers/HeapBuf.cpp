/*
 * Manages raw bytes with separate size and capacity. Resize decides whether the present storage
 * will do, CapacityFor picks a padded capacity, and Reallocate obtains the storage. Resize records
 * the new size only once storage is there. Moves hand the pointer over and leave the source empty.
 */
#include "engine/buffers/HeapBuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
constexpr int kPage = 4096;
constexpr int kMaxExtra = 4194304;
constexpr int kHeaderAllowance = 96;  // leaves room for the allocator's own header within whole pages
}

HeapBuf::HeapBuf(const HeapBuf& other) : mGranularity(other.mGranularity)
{
    // If no storage can be had, the new buffer is simply empty.
    if (other.mSize > 0 && Resize(other.mSize))
        std::memcpy(mStorage, other.mStorage, static_cast<size_t>(other.mSize));
}

HeapBuf::HeapBuf(HeapBuf&& other) noexcept
    : mStorage(std::exchange(other.mStorage, nullptr)),
      mCapacity(std::exchange(other.mCapacity, 0)),
      mSize(std::exchange(other.mSize, 0)),
      mGranularity(other.mGranularity)
{
}

HeapBuf& HeapBuf::operator=(const HeapBuf& other)
{
    if (this == &other)
        return *this;
    if (Resize(other.mSize, false) || other.mSize == 0)
    {
        if (other.mSize > 0)
            std::memcpy(mStorage, other.mStorage, static_cast<size_t>(other.mSize));
    }
    else
    {
        Resize(0);
    }
    return *this;
}

HeapBuf& HeapBuf::operator=(HeapBuf&& other) noexcept
{
    if (this != &other)
    {
        // Without the self-check, this would free the very storage about to be taken over.
        std::free(mStorage);
        mStorage = std::exchange(other.mStorage, nullptr);
        mCapacity = std::exchange(other.mCapacity, 0);
        mSize = std::exchange(other.mSize, 0);
        mGranularity = other.mGranularity;
    }
    return *this;
}

HeapBuf::~HeapBuf()
{
    if (mStorage)  // a moved-from buffer frees nothing (not even a null pointer on the audio thread)
        std::free(mStorage);
}

int HeapBuf::CapacityFor(int bytes)
{
    // Slack is half the request in whole pages, from one page up to kMaxExtra. For 10000 bytes,
    // 5000 becomes 4096, the sum 14192 rounds down to 12288, and the result is 12192. Rounding
    // down loses less than a page and the slack is at least one, so the total still covers the
    // request.
    int extra = std::max(bytes / 2, kPage);
    extra = std::clamp(extra / kPage * kPage, kPage, kMaxExtra);
    const long long total = (static_cast<long long>(bytes) + extra + kHeaderAllowance) / kPage * kPage;
    return static_cast<int>(total - kHeaderAllowance);
}

bool HeapBuf::Reallocate(int capacity)
{
    if (capacity <= 0)
    {
        std::free(mStorage);
        mStorage = nullptr;
        mCapacity = 0;
        return true;
    }
    // The result goes to a local first because a failed realloc leaves the old block valid and
    // still owned by mStorage.
    void* grown = std::realloc(mStorage, static_cast<size_t>(capacity));
    if (!grown)
        return false;
    // New storage is written once here, so that its pages are mapped when it
    // is obtained (the prepare step) rather than on first use on the audio thread.
    if (capacity > mCapacity)
        std::memset(static_cast<char*>(grown) + mCapacity, 0, static_cast<size_t>(capacity - mCapacity));
    mStorage = grown;
    mCapacity = capacity;
    return true;
}

void* HeapBuf::Resize(int bytes, bool allowShrink)
{
    bytes = std::max(bytes, 0);
    if (bytes == mSize)
        return Data();
    if (bytes > mCapacity)
    {
        if (!Reallocate(CapacityFor(bytes)))
            return Data();
    }
    else if (allowShrink && bytes < mSize)
    {
        // Shrinking waits until well under the capacity is needed, so sizes that swing a little
        // don't reallocate. With granularity 4096, capacity 100000 gives a threshold of 50000,
        // while capacity 12192 gives 1, so that only a resize to 0 releases storage.
        const int threshold = std::max(1, std::min(mCapacity - 4 * mGranularity, mCapacity / 2));
        if (bytes < threshold)
        {
            if (!Reallocate(bytes == 0 ? 0 : CapacityFor(bytes)))
                return Data();
        }
    }
    mSize = bytes;
    return Data();
}
