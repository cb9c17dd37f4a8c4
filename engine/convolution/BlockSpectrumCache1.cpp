#include "engine/convolution/BlockSpectrumCache1.h"

#include <cstdint>
#include <cstring>

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/FftPlans1.h"

namespace
{
// Blocks of a few instances that share one host thread stay remembered.
constexpr int kEntries = 4;

struct Entry
{
    SampleBuf padded;  // the block, then as many zeros: the transform's input
    ComplexBuf spectrum;
    int length = 0;
    bool silent = false;
    uint64_t lastUse = 0;
};

struct ThreadCache
{
    Entry entries[kEntries];
    uint64_t clock = 0;
};

thread_local ThreadCache tCache;

bool Matches(const Entry& e, const double* x, int n)
{
    return e.length == n && std::memcmp(e.padded.Data(), x, sizeof(double) * static_cast<size_t>(n)) == 0;
}

void Fill(Entry& e, const double* x, int n)
{
    e.length = 0;  // unusable until filled, should storage fail
    e.padded.Resize(2 * n, false);
    e.spectrum.Resize(n + 1, false);
    if (e.padded.Size() != 2 * n || e.spectrum.Size() != n + 1)
        return;
    std::memcpy(e.padded.Data(), x, sizeof(double) * static_cast<size_t>(n));
    ClearSamples(e.padded.Data() + n, n);
    e.silent = IsSilent(e.padded);
    if (!e.silent)
        FftPlans1::RealForward(e.padded.Data(), e.spectrum.Data(), 2 * n);
    e.length = n;
}
}

BlockSpectrumCache1::Block BlockSpectrumCache1::Find(const double* x, int n)
{
    ThreadCache& cache = tCache;
    Entry* oldest = &cache.entries[0];
    Entry* found = nullptr;
    for (Entry& e : cache.entries)
    {
        if (Matches(e, x, n))
        {
            found = &e;
            break;
        }
        if (e.lastUse < oldest->lastUse)
            oldest = &e;
    }
    if (!found)
    {
        found = oldest;
        Fill(*found, x, n);
        if (found->length != n)
            return {nullptr, true};
    }
    found->lastUse = ++cache.clock;
    return {found->silent ? nullptr : found->spectrum.Data(), found->silent};
}
