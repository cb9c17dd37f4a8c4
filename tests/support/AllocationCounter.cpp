/*
 * Puts counting versions of the C allocation functions and of operator new and delete in front of
 * glibc's own allocator. The atomic totals only grow; Arm stores their current values as a
 * baseline, and Disarm and Frees return the growth since then, so Arm has to come first. Disarm
 * stops nothing: it is a plain read, and a later call gives a later difference. In sanitizer
 * builds the replacements are compiled out and the totals stay at zero, so a caller has to ask
 * Counting before it relies on a number.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer)
// Nested, because a compiler without __has_feature could not parse a call of it in the same #if.
// The __SANITIZE_ macros below cover compilers that announce a sanitizer that way.
#define CIRRANE_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(CIRRANE_SANITIZER_ALLOCATOR)
#define CIRRANE_COUNTS_ALLOCATIONS 0
#else
#define CIRRANE_COUNTS_ALLOCATIONS 1
#endif

namespace
{
// Constant-initialised, so an allocation made before any dynamic initialiser has run already finds
// a valid counter.
std::atomic<long> gAllocations{0};
std::atomic<long> gFrees{0};
}

#if CIRRANE_COUNTS_ALLOCATIONS
extern "C"
{
// glibc's own entry points. The replacements must forward to these, since calling malloc from
// malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    ++gAllocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    ++gAllocations;
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size)
{
    ++gAllocations;
    return __libc_realloc(p, size);
}
void* memalign(std::size_t align, std::size_t size)
{
    ++gAllocations;
    return __libc_memalign(align, size);
}
void* aligned_alloc(std::size_t align, std::size_t size)
{
    ++gAllocations;
    return __libc_memalign(align, size);
}
int posix_memalign(void** p, std::size_t align, std::size_t size)
{
    ++gAllocations;
    *p = __libc_memalign(align, size);
    return *p ? 0 : ENOMEM;
}
// Freeing is heap work too (the allocator may lock or return memory to the system).
void free(void* p)
{
    // Freeing null releases nothing, so it is not counted.
    if (p)
        ++gFrees;
    __libc_free(p);
}
}

namespace
{
void* Allocate(std::size_t size)
{
    ++gAllocations;
    // operator new must give a non-null pointer even for size 0, hence the one byte. Going
    // straight to __libc_malloc keeps this from being counted a second time by malloc above.
    if (void* p = __libc_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align)
{
    ++gAllocations;
    if (void* p = __libc_memalign(static_cast<std::size_t>(align), size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return __libc_malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return __libc_malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return AllocateAligned(size, align);
}
// The delete operators count nothing themselves: std::free ends in the free above, which does.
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
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
#endif

namespace
{
std::atomic<long> gArmedAt{0};
std::atomic<long> gFreesArmedAt{0};
}

bool AllocationCounter::Counting()
{
    return CIRRANE_COUNTS_ALLOCATIONS != 0;
}

long AllocationCounter::Total()
{
    return gAllocations.load();
}

void AllocationCounter::Arm()
{
    gArmedAt = gAllocations.load();
    gFreesArmedAt = gFrees.load();
}

long AllocationCounter::Frees()
{
    return gFrees.load() - gFreesArmedAt.load();
}

long AllocationCounter::Disarm()
{
    return gAllocations.load() - gArmedAt.load();
}
