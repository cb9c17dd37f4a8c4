/*
 * Returns the time from a replaceable source, or from the system's wall clock while none is set.
 */
#include "editor/MillisecondClock.h"

#include <atomic>
#include <chrono>

namespace
{
std::atomic<MillisecondClockSource> gSource{nullptr};

uint64_t WallClock()
{
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    const auto s = duration_cast<seconds>(since);
    // Both casts truncate: 12.3459 s splits into 12 s and 345 ms, giving 12345.
    const auto ms = duration_cast<milliseconds>(since - s);
    return static_cast<uint64_t>(s.count()) * 1000u + static_cast<uint64_t>(ms.count());
}
}  // namespace

uint64_t MillisecondClock()
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it
    // meanwhile.
    const MillisecondClockSource source = gSource.load(std::memory_order_acquire);
    return source ? source() : WallClock();
}

void SetMillisecondClockSource(MillisecondClockSource source)
{
    gSource.store(source, std::memory_order_release);
}
