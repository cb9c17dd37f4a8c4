#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <random>

#include "engine/convolution/BufProcessObjSmooth2.h"
#include "engine/convolution/CirraneConvolver.h"
#include "engine/convolution/FixedBufferObj.h"
#include "tests/engine/convolution/ConvolutionReference.h"
#include "tests/support/Signals.h"

// Every heap allocation of this binary is counted: operator new is replaced here, and the C
// allocation functions are interposed, which also catches allocations inside shared libraries
// (FFTW allocates in some of its plans). Sanitizer runtimes own the allocator, so there the
// counting tests are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CIRRANE_COUNTS_ALLOCATIONS 0
#else
#define CIRRANE_COUNTS_ALLOCATIONS 1
#endif

namespace
{
std::atomic<long> gAllocations{0};
}

#if CIRRANE_COUNTS_ALLOCATIONS
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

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
}

namespace
{
void* Allocate(std::size_t size)
{
    ++gAllocations;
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

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc(size ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return __libc_malloc(size ? size : 1); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace
{
constexpr int kN = 1024;

// Counts the allocations of `run` after the same run has warmed everything up twice.
template <typename Run>
long AllocationsInSteadyState(Run run)
{
    run();
    run();
    const long before = gAllocations.load();
    run();
    return gAllocations.load() - before;
}
}

struct Allocation : ::testing::Test
{
    void SetUp() override
    {
        if (!CIRRANE_COUNTS_ALLOCATIONS)
            GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    }
};

TEST_F(Allocation, CountingSeesTheBuffersAllocations)
{
    const long before = gAllocations.load();
    SampleBuf b;
    b.Resize(100);
    EXPECT_GT(gAllocations.load(), before);
    const long beforeNew = gAllocations.load();
    delete new int(3);
    EXPECT_GT(gAllocations.load(), beforeNew);
}

// Responses of one length, installed while signal runs, with the host's call patterns.
TEST_F(Allocation, ConvolverProcessAndSetResponse)
{
    const std::vector<double> input = WhiteNoise(40000, 1);
    const SampleBuf responses[] = {ToBuf(EngineLikeResponse(2, 300, 48000.0)), ToBuf(EngineLikeResponse(3, 700, 48000.0))};
    const std::vector<int> patterns[] = {{1024}, {512}, {300}, {1536}, RandomCalls(20000, 1, 3000, 4)};
    for (bool blockTransform : {false, true})
        for (const std::vector<int>& calls : patterns)
        {
            CirraneConvolver c(kN, true, true, false);
            c.UseBlockTransform(blockTransform);
            std::vector<double> out(3000);
            int turn = 0;
            const long count = AllocationsInSteadyState([&] {
                size_t pos = 0;
                for (int i = 0; i < 40; ++i)
                {
                    const int n = calls[static_cast<size_t>(i) % calls.size()];
                    if (i % 3 == 0)
                        c.SetResponse(&responses[turn++ % 2]);
                    c.Process(input.data() + pos, i % 5 == 4 ? nullptr : out.data(), n);
                    pos = (pos + static_cast<size_t>(n)) % 30000;
                }
            });
            EXPECT_EQ(count, 0) << (blockTransform ? "block transform" : "partitioned") << ", calls of " << calls[0];
        }
}

// Both ears as the engine drives them: a fresh response copied in before every block, and
// host blocks shorter than N going through the adapter.
TEST_F(Allocation, EarPairsAndAdapterInTheEnginesSteadyState)
{
    struct Rate
    {
        double sampleRate;
        int bufferSize;
    };
    for (const Rate rate : {Rate{44100.0, 1024}, Rate{48000.0, 2048}, Rate{96000.0, 3072}})
        for (int hostBlock : {1024, 256, 2048})
        {
            std::unique_ptr<BufProcessObjSmooth2> ears[2];
            for (auto& ear : ears)
            {
                ear = std::make_unique<BufProcessObjSmooth2>(new CirraneConvolver(kN, true, true, false),
                                                             new CirraneConvolver(kN, true, true, false), kN);
                ear->Reset(rate.bufferSize);
            }
            FixedBufferObj adapter(kN);
            std::vector<SampleBuf> responses;
            for (uint32_t i = 0; i < 8; ++i)
                responses.push_back(ToBuf(EngineLikeResponse(i, 200 + 70 * static_cast<int>(i), rate.sampleRate)));
            const std::vector<double> input = WhiteNoise(hostBlock, 5);
            ChannelList ins(1), outs(2);
            SampleBuf mono;
            int block = 0;
            auto process = [&](int n) {
                for (int ear = 0; ear < 2; ++ear)
                {
                    ears[ear]->SetResponseCopy(responses[static_cast<size_t>(block + ear) % responses.size()]);
                    ears[ear]->Process(mono.Data(), outs[static_cast<size_t>(ear)].Data(), n);
                }
                ++block;
            };
            const long count = AllocationsInSteadyState([&] {
                for (int call = 0; call < 24; ++call)
                {
                    ins[0].Assign(input.data(), hostBlock);
                    if (hostBlock >= kN)
                    {
                        mono.CopyFrom(ins[0]);
                        for (SampleBuf& o : outs)
                            o.Resize(hostBlock, false);
                        process(hostBlock);
                        continue;
                    }
                    adapter.PushInput(ins);
                    if (adapter.PullInput(ins))
                    {
                        adapter.PrepareOutput(outs);
                        mono.CopyFrom(ins[0]);
                        process(kN);
                        adapter.PushOutput(outs);
                    }
                    adapter.PullOutput(outs, hostBlock);
                }
            });
            EXPECT_EQ(count, 0) << rate.sampleRate << " Hz, host blocks of " << hostBlock;
        }
}
