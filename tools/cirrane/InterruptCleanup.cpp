/*
 * Deletes registered paths when SIGINT or SIGTERM arrives, then ends the process. The first
 * registration blocks both signals and starts a detached thread that waits for them, so the
 * deletion runs as ordinary code, not inside a signal handler. Paths are added and dropped under
 * the same mutex.
 */
#include "tools/cirrane/InterruptCleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct Registry
{
    std::mutex mutex;
    std::vector<std::string> paths;
};

Registry& Paths()
{
    static Registry* registry = new Registry();  // never destroyed: the signal thread may use it at exit
    return *registry;
}

sigset_t InterruptSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void WaitForInterrupt()
{
    const sigset_t set = InterruptSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0)
    {
    }
    Registry& registry = Paths();
    // Held until the end: no path is added or dropped half-way.
    registry.mutex.lock();
    for (const std::string& path : registry.paths)
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Exits with 130 for SIGINT and 143 for SIGTERM, skipping destructors and exit handlers.
    _exit(128 + signal);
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

void RemoveOnInterrupt(const std::string& path)
{
    StartSignalThread();
    Registry& registry = Paths();
    std::lock_guard lock(registry.mutex);
    registry.paths.push_back(path);
}

void KeepOnInterrupt(const std::string& path)
{
    Registry& registry = Paths();
    std::lock_guard lock(registry.mutex);
    registry.paths.erase(std::remove(registry.paths.begin(), registry.paths.end(), path), registry.paths.end());
}
