#pragma once

#include <string>

// What a command is writing when the user interrupts it (SIGINT, SIGTERM, or
// SIGHUP from a closed terminal). From the first registration on, those
// signals are taken by a thread of their own, which only records the signal;
// the main thread removes every registered path (files, or folders with their
// contents) and ends the process with 128 + the signal's number (130, 143,
// 129) at the next point where stopping is safe. Main thread; register before
// any other thread starts, so that all of them inherit the signal mask.
//
// Fallback for a main thread that is blocked (a read from a stalled pipe):
// when it has not reached a safe point 2 s after the interrupt, and no
// DeferInterrupts is alive, the signal thread removes the paths and exits
// itself. A later signal while one is pending changes nothing.
void RemoveOnInterrupt(const std::string& path);
// The path is complete (renamed into place) or already removed.
void KeepOnInterrupt(const std::string& path);
// Takes the signals as RemoveOnInterrupt does, with nothing registered yet
// (for a command that registers its paths later, after other threads start).
void TakeInterrupts();

// True once an interrupt arrived. Any thread.
bool InterruptRequested();
// Main thread, at a point where stopping leaves nothing half-done: when an
// interrupt arrived and no DeferInterrupts is alive, removes the registered
// paths and exits 128 + signal.
void ExitIfInterrupted();

// While one lives, an interrupt waits: a step that must run to its end (the
// swap of a data folder) is never cut in half. Ending one does not exit; the
// next ExitIfInterrupted does. Main thread.
class DeferInterrupts
{
public:
    DeferInterrupts();
    ~DeferInterrupts();
    DeferInterrupts(const DeferInterrupts&) = delete;
    DeferInterrupts& operator=(const DeferInterrupts&) = delete;
};
