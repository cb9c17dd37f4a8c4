#pragma once

#include <atomic>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>

// A thread of the instance's own that loads the files the user chooses, for
// callers that must not wait on a load: the editor's thread, and an LV2 host's
// audio thread when the host has no worker. Requests are copied into a fixed
// mailbox, so Request allocates nothing and never waits; a request not yet
// begun is replaced by a newer one.
class FileLoadThread
{
public:
    // Longest path a request carries, bytes.
    static constexpr size_t kMaxPathBytes = 4095;

    // Main or editor thread: starts the thread. load runs on it, one request
    // at a time.
    explicit FileLoadThread(std::function<void(const std::string& path)> load);
    // Finishes the load under way, drops a waiting one, joins.
    ~FileLoadThread();
    FileLoadThread(const FileLoadThread&) = delete;
    FileLoadThread& operator=(const FileLoadThread&) = delete;

    // Any thread, the audio thread included. False when the path is too long,
    // or when the mailbox is being read at this instant (ask again next cycle).
    bool Request(const char* path, size_t length);
    // Whether a request waits or runs.
    bool Busy() const { return mBusy.load(std::memory_order_acquire) > 0; }

private:
    enum Box : int
    {
        kEmpty,
        kWriting,
        kFull,
        kReading
    };
    void Run();

    std::function<void(const std::string&)> mLoad;
    char mPath[kMaxPathBytes + 1] = {};
    size_t mLength = 0;
    std::atomic<int> mBox{kEmpty};
    std::atomic<int> mBusy{0};
    std::atomic<bool> mStop{false};
    std::counting_semaphore<> mWake{0};
    std::thread mThread;  // last: starts once the members above exist
};
