#pragma once

#include <mutex>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define CIRRANE_REALTIME_SANITIZER 1
#endif
#endif

// The plug-in base's lock: a thread holding it may lock it again (parameter
// changes and transport restarts re-enter it from inside a render call).
class RecursiveMutex
{
public:
    void Lock()
    {
#ifdef CIRRANE_REALTIME_SANITIZER
        // The one lock the audio thread may take: RealtimeSanitizer reports any other.
        __rtsan::ScopedDisabler allowed;
#endif
        mMutex.lock();
    }
    void Unlock()
    {
#ifdef CIRRANE_REALTIME_SANITIZER
        __rtsan::ScopedDisabler allowed;
#endif
        mMutex.unlock();
    }

    // BasicLockable, for std::lock_guard / std::scoped_lock.
    void lock()
    {
        Lock();
    }
    void unlock()
    {
        Unlock();
    }

private:
    std::recursive_mutex mMutex;
};
