/*
 * Replaces the program's global operator new and delete with malloc and free. The new operators go
 * through Allocate, which counts while the armed flag is set. Arm clears the count before raising
 * the flag; Disarm lowers the flag, then reads the count.
 */
#include "tests/host/lv2/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> gArmed{false};
std::atomic<long> gCount{0};

void* Allocate(std::size_t size)
{
    if (gArmed.load(std::memory_order_relaxed))
        gCount.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, so one byte is requested
    // instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void AllocationCounter::Arm()
{
    gCount = 0;
    gArmed = true;
}

long AllocationCounter::Disarm()
{
    gArmed = false;
    return gCount.load();
}

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
