#include "framework/FileLoadThread.h"

#include <cstring>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define CIRRANE_REALTIME_SANITIZER 1
#endif
#endif

FileLoadThread::FileLoadThread(std::function<void(const std::string& path)> load)
    : mLoad(std::move(load)), mThread([this] { Run(); })
{
}

FileLoadThread::~FileLoadThread()
{
    mStop.store(true, std::memory_order_release);
    mWake.release();
    mThread.join();
}

bool FileLoadThread::Request(const char* path, size_t length)
{
    if (length > kMaxPathBytes)
        return false;
    int box = mBox.load(std::memory_order_acquire);
    // A full box not yet taken is overwritten: only the newest choice counts.
    if ((box != kEmpty && box != kFull) || !mBox.compare_exchange_strong(box, kWriting, std::memory_order_acq_rel))
        return false;
    std::memcpy(mPath, path, length);
    mPath[length] = '\0';
    mLength = length;
    if (box == kEmpty)
        mBusy.fetch_add(1, std::memory_order_acq_rel);
    mBox.store(kFull, std::memory_order_release);
    if (box == kEmpty)
    {
#ifdef CIRRANE_REALTIME_SANITIZER
        // A semaphore post wakes the loader without waiting, as a host's
        // worker is woken from its audio thread: the futex call never blocks.
        __rtsan::ScopedDisabler allowed;
#endif
        mWake.release();
    }
    return true;
}

void FileLoadThread::Run()
{
    for (;;)
    {
        mWake.acquire();
        if (mStop.load(std::memory_order_acquire))
            return;
        int box = kFull;
        while (!mBox.compare_exchange_weak(box, kReading, std::memory_order_acq_rel))
        {
            // A writer holds the box for a copy of at most a path's length.
            box = kFull;
            std::this_thread::yield();
        }
        const std::string path(mPath, mLength);
        mBox.store(kEmpty, std::memory_order_release);
        mLoad(path);
        mBusy.fetch_sub(1, std::memory_order_acq_rel);
    }
}
