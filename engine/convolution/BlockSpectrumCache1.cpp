#include "engine/convolution/BlockSpectrumCache1.h"

#include <atomic>
#include <cstring>

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/VectorKernels.h"

namespace
{
// Enough for the current and the previous block of a few instances sharing one host thread.
constexpr int kEntries = 8;

std::atomic<uint64_t> gNextId{1};

struct Entry
{
    SampleBuf padded;  // the block, then as many zeros: the transform's input
    ComplexBuf spectrum;
    int length = 0;
    bool silent = true;
    uint64_t id = 0;
    uint64_t lastUse = 0;
};

struct ThreadCache
{
    Entry entries[kEntries];
    uint64_t clock = 0;
};

thread_local ThreadCache tCache;

bool Fill(Entry& e, const double* x, int n)
{
    e.id = 0;  // unusable until filled, should storage fail
    if (e.length != n)
    {
        e.length = 0;
        e.padded.Resize(2 * n, false);
        e.spectrum.Resize(n + 1, false);
        if (e.padded.Size() != 2 * n || e.spectrum.Size() != n + 1)
            return false;
        ClearSamples(e.padded.Data() + n, n);  // stays zero while the length stays
        e.length = n;
    }
    std::memcpy(e.padded.Data(), x, sizeof(double) * static_cast<size_t>(n));
    e.silent = IsSilentBlock(x, n);
    if (!e.silent)
        FftPlans1::RealForward(e.padded.Data(), e.spectrum.Data(), 2 * n);
    e.id = gNextId.fetch_add(1, std::memory_order_relaxed);
    return true;
}

BlockSpectrumCache1::Block Use(ThreadCache& cache, Entry& e)
{
    e.lastUse = ++cache.clock;
    return {e.silent ? nullptr : e.spectrum.Data(), e.silent, e.id};
}
}

BlockSpectrumCache1::Block BlockSpectrumCache1::Find(const double* x, int n)
{
    ThreadCache& cache = tCache;
    Entry* oldest = &cache.entries[0];
    for (Entry& e : cache.entries)
    {
        if (e.id != 0 && e.length == n &&
            std::memcmp(e.padded.Data(), x, sizeof(double) * static_cast<size_t>(n)) == 0)
            return Use(cache, e);
        if (e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    if (!Fill(*oldest, x, n))
        return {};
    return Use(cache, *oldest);
}

bool BlockSpectrumCache1::Recall(uint64_t id, Block& block)
{
    ThreadCache& cache = tCache;
    for (Entry& e : cache.entries)
        if (id != 0 && e.id == id)
        {
            block = Use(cache, e);
            return true;
        }
    return false;
}
