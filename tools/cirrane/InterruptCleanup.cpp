#include "tools/cirrane/InterruptCleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// How long the signal thread lets the main thread reach a safe point before it
// cleans up and exits itself (the main thread may be blocked in a read).
constexpr std::chrono::seconds kMainThreadGrace{2};

struct State
{
    std::mutex mutex;                 // guards paths, deferrals, and is held by whoever exits
    std::condition_variable changed;  // deferrals changed
    std::vector<std::string> paths;
    int deferrals = 0;
    std::atomic<int> signal{0};  // the first interrupt's number, 0 for none
};

State& Shared()
{
    static State* state = new State();  // never destroyed: the signal thread may use it at exit
    return *state;
}

sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// With the state's mutex held, which is never released: no path is added or
// dropped half-way, and the other thread waits for the exit.
[[noreturn]] void RemovePathsAndExit(State& state)
{
    for (const std::string& path : state.paths)
    {
        // A second pass catches a file created inside a folder while the first ran.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    _exit(128 + state.signal.load());
}

// The signal thread: records the first interrupt, then, as a fallback for a
// main thread that does not reach a safe point, cleans up and exits once no
// deferral has been alive for kMainThreadGrace.
void WaitForInterrupt()
{
    const sigset_t set = InterruptSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0)
    {
    }
    State& state = Shared();
    std::unique_lock lock(state.mutex);
    state.signal.store(signal);
    for (;;)
    {
        state.changed.wait(lock, [&] { return state.deferrals == 0; });
        if (!state.changed.wait_for(lock, kMainThreadGrace, [&] { return state.deferrals > 0; }))
            RemovePathsAndExit(state);
    }
}

void StartSignalThread()
{
    static std::once_flag started;
    std::call_once(started, [] {
        const sigset_t set = InterruptSignals();
        // Must come before the thread starts, because new threads inherit the mask and sigwait
        // needs the signals blocked.
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread(WaitForInterrupt).detach();
    });
}
}

void TakeInterrupts()
{
    StartSignalThread();
}

void RemoveOnInterrupt(const std::string& path)
{
    StartSignalThread();
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.paths.push_back(path);
}

void KeepOnInterrupt(const std::string& path)
{
    State& state = Shared();
    std::lock_guard lock(state.mutex);
    state.paths.erase(std::remove(state.paths.begin(), state.paths.end(), path), state.paths.end());
}

bool InterruptRequested()
{
    return Shared().signal.load() != 0;
}

void ExitIfInterrupted()
{
    State& state = Shared();
    if (state.signal.load() == 0)
        return;
    state.mutex.lock();
    if (state.deferrals > 0)
    {
        state.mutex.unlock();
        return;
    }
    RemovePathsAndExit(state);
}

DeferInterrupts::DeferInterrupts()
{
    State& state = Shared();
    {
        std::lock_guard lock(state.mutex);
        ++state.deferrals;
    }
    state.changed.notify_all();
}

DeferInterrupts::~DeferInterrupts()
{
    State& state = Shared();
    {
        std::lock_guard lock(state.mutex);
        --state.deferrals;
    }
    state.changed.notify_all();
}
