#pragma once

#include <mutex>

// The plug-in base's lock: a thread holding it may lock it again (parameter
// changes and transport restarts re-enter it from inside a render call).
class RecursiveMutex
{
public:
    void Lock() { mMutex.lock(); }
    void Unlock() { mMutex.unlock(); }

    // BasicLockable, for std::lock_guard / std::scoped_lock.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex mMutex;
};
