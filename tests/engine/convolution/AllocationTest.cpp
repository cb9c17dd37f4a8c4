/*
 * Verifies that processing and response changes make no heap allocation once room has been
 * reserved. Each test builds and reserves its objects first, then passes a lambda with the
 * steady-state work to AllocationsFromTheFirstRun, which compares the counter before and after two
 * runs. One test drives a single convolver with varied call lengths, the other a pair per ear
 * together with the block adapter.
 */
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
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

namespace
{
constexpr int kN = 1024;

// Counts the allocations of `run`, from its first call on: the objects were
// given room beforehand, as the engine's prepare step does.
template <typename Run>
long AllocationsFromTheFirstRun(Run run)
{
    // The second run starts from the state the first one left in the captured objects, so it also
    // covers buffers that are already in use.
    const long before = AllocationCounter::Total();
    run();
    run();
    return AllocationCounter::Total() - before;
}

int LongestOf(const SampleBuf* responses, int count)
{
    int longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, responses[i].Size());
    return longest;
}
}

struct Allocation : ::testing::Test
{
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, as the counts would mean nothing
        // there.
        if (!AllocationCounter::Counting())
            GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    }
};

TEST_F(Allocation, CountingSeesTheBuffersAllocations)
{
    // Guards the zero expectations of the other tests, which a counter that never moved would
    // satisfy as well.
    const long before = AllocationCounter::Total();
    SampleBuf b;
    b.Resize(100);
    EXPECT_GT(AllocationCounter::Total(), before);
    // The operator functions are called directly because a compiler may leave out the allocation
    // of a matching new and delete expression.
    const long beforeNew = AllocationCounter::Total();
    ::operator delete(::operator new(16));
    EXPECT_GT(AllocationCounter::Total(), beforeNew);
}

// Responses of one length, installed while signal runs, with the host's call patterns.
TEST_F(Allocation, ConvolverProcessAndSetResponse)
{
    const std::vector<double> input = WhiteNoise(40000, 1);
    const SampleBuf responses[] = {ToBuf(EngineLikeResponse(2, 300, 48000.0)),
                                   ToBuf(EngineLikeResponse(3, 700, 48000.0))};
    const std::vector<int> patterns[] = {{1024}, {512}, {300}, {1536}, RandomCalls(20000, 1, 3000, 4)};
    for (bool blockTransform : {false, true})
        for (const std::vector<int>& calls : patterns)
        {
            CirraneConvolver c(kN, true, true, false);
            c.UseBlockTransform(blockTransform);
            // The reserve covers the longest call in the patterns, 3000 frames, and the longer of
            // the two responses; it must come before the counted runs.
            c.Reserve(3000, LongestOf(responses, 2));
            std::vector<double> out(3000);
            int turn = 0;
            const long count = AllocationsFromTheFirstRun([&] {
                size_t pos = 0;
                for (int i = 0; i < 40; ++i)
                {
                    const int n = calls[static_cast<size_t>(i) % calls.size()];
                    // Installs fall on every third call and null outputs on every fifth, so calls
                    // 9, 24 and 39 combine the two.
                    if (i % 3 == 0)
                        c.SetResponse(&responses[turn++ % 2]);
                    c.Process(input.data() + pos, i % 5 == 4 ? nullptr : out.data(), n);
                    // The position stays below 30000 and a call takes at most 3000 frames, so
                    // reads end before the 40000 samples of input do.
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
            // Host blocks of 256 are still processed kN frames at a time, so the room needed is
            // the larger of the two lengths.
            for (auto& ear : ears)
                ear->Reserve(std::max(hostBlock, kN), LongestOf(responses.data(), static_cast<int>(responses.size())));
            const std::vector<double> input = WhiteNoise(hostBlock, 5);
            ChannelList ins(1), outs(2);
            SampleBuf mono;
            ins[0].Reserve(std::max(hostBlock, kN));
            mono.Reserve(std::max(hostBlock, kN));
            for (SampleBuf& o : outs)
                o.Reserve(std::max(hostBlock, kN));
            int block = 0;
            auto process = [&](int n) {
                for (int ear = 0; ear < 2; ++ear)
                {
                    // The offset by ear gives the two ears different responses in the same block,
                    // and both step through all eight in turn.
                    ears[ear]->SetResponseCopy(responses[static_cast<size_t>(block + ear) % responses.size()]);
                    ears[ear]->Process(mono.Data(), outs[static_cast<size_t>(ear)].Data(), n);
                }
                ++block;
            };
            const long count = AllocationsFromTheFirstRun([&] {
                for (int call = 0; call < 24; ++call)
                {
                    // The input is assigned anew on each call because PullInput uses the same list
                    // for the block it hands out.
                    ins[0].Assign(input.data(), hostBlock);
                    if (hostBlock >= kN)
                    {
                        mono.CopyFrom(ins[0]);
                        // Passing false forbids shrinking, so setting the length does not give up
                        // reserved storage.
                        for (SampleBuf& o : outs)
                            o.Resize(hostBlock, false);
                        process(hostBlock);
                        continue;
                    }
                    adapter.PushInput(ins);
                    // With host blocks of 256 it takes four calls to supply 1024 frames, so most
                    // calls only push input and pull output.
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
