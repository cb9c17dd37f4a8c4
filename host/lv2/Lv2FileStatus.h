#pragma once

#include <atomic>
#include <cstdint>

#include "framework/FileChoice.h"
#include "framework/FileLoadThread.h"

// What the notify port tells of the HRTF file, in fixed-size copies the audio
// thread reads without allocating.
struct Lv2FileStatus
{
    static constexpr uint32_t kMaxPathBytes = FileLoadThread::kMaxPathBytes;
    static constexpr uint32_t kMaxLineBytes = 1023;

    struct Text
    {
        uint32_t length = 0;
        char bytes[kMaxLineBytes + 1] = {};
    };

    char path[kMaxPathBytes + 1] = {};  // empty while the shipped set plays unchosen
    uint32_t pathLength = 0;
    Text status;   // the set in use
    Text message;  // why the chosen file is refused or missing; empty when none

    // Any thread but the audio thread's hot path; allocates nothing. Longer
    // texts are cut at a character boundary.
    void Fill(const FileChoice& choice);
};

// Hands the latest status from the thread that loads a file (the host's
// worker, the instance's loader thread, a state restore) to the audio
// thread. Only the newest status counts: one not yet taken is replaced.
class Lv2FileMailbox
{
public:
    // Any thread but the audio thread: may wait while the audio thread copies
    // the previous status out (a few kilobytes).
    void Publish(const FileChoice& choice);
    // Audio thread, allocates nothing and never waits: false when nothing new
    // was published, or when a status is being written at this instant (ask
    // again next run).
    bool Take(Lv2FileStatus& out);

private:
    enum Box : int
    {
        kEmpty,
        kWriting,
        kFull,
        kReading
    };
    Lv2FileStatus mSlot;
    std::atomic<int> mBox{kEmpty};
};
