/*
 * Runs a partitioned convolver and a block-transform one side by side on the same input, responses
 * and restarts, and requires their streams to agree to 1e-12 of the peak. Random values are drawn
 * once per step and handed to both sides, since separate draws would make the histories diverge.
 * The settings go from single convolvers with random histories, through pairs wrapped in
 * BufProcessObjSmooth2, to many convolvers competing for one thread's cache. Streams are collected
 * whole and compared at the end, so an error in a tail shows up even when it surfaces calls later.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "engine/convolution/BufProcessObjSmooth2.h"
#include "engine/convolution/CirraneConvolver.h"
#include "tests/engine/convolution/ConvolutionReference.h"
#include "tests/support/Signals.h"

// The partitioned algorithm against the block-transform one it stands in for, driven identically.
namespace
{
constexpr int kN = 1024;

// Draws from the caller's generator, so the result depends on everything drawn before it. One draw
// in four gives an empty response, which exercises the rule that installing one changes nothing in
// the output.
std::vector<double> RandomResponse(std::mt19937& rng)
{
    switch (rng() % 4)
    {
    case 0: return WhiteNoise(1 + static_cast<int>(rng() % 8192), rng());
    // Delays run from 150 to 849, so the 128 taps end at sample 976 at the latest and stay inside
    // the 1024-sample response.
    case 1: return EngineLikeResponse(rng(), 150 + static_cast<int>(rng() % 700), 44100.0);
    case 2: return EngineLikeResponse(rng(), 150 + static_cast<int>(rng() % 700), rng() % 2 ? 48000.0 : 96000.0);
    default: return {};  // ignored
    }
}
}

// Random call lengths, responses at random times, signal restarts and calls whose output is
// discarded (which the partitioned algorithm skips where it can).
TEST(PartitionedConvolution, FollowsTheBlockTransformThroughRandomHistories)
{
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        // A fresh generator per seed lets the seed in a failure message reproduce that history
        // alone.
        std::mt19937 rng(seed);
        CirraneConvolver fast(kN, true, true, false);
        CirraneConvolver literal(kN, true, true, false);
        literal.UseBlockTransform(true);
        ASSERT_TRUE(fast.IsPartitioned());
        std::vector<double> fastOut, literalOut;
        for (int call = 0; call < 120; ++call)
        {
            // Of 16 outcomes, three install a response, one restarts the signal and twelve leave
            // the state alone, so tails usually have time to run across several calls.
            const unsigned event = rng() % 16;
            if (event < 3)
            {
                // r is gone before Process runs, so the test relies on SetResponse not holding on
                // to the pointer.
                const SampleBuf r = ToBuf(RandomResponse(rng));
                fast.SetResponse(&r);
                literal.SetResponse(&r);
            }
            else if (event == 3)
            {
                fast.ClearSignal();
                literal.ClearSignal();
            }
            // With up to 1023 samples already waiting, a call of 1 to 3000 can complete anything
            // from no block to three (1023 + 3000 = 4023, just short of four).
            const int n = 1 + static_cast<int>(rng() % 3000);
            const std::vector<double> in = WhiteNoise(n, rng());
            const bool discard = rng() % 4 == 0;
            // On a discarded call both buffers stay zero and add equal silence to the streams.
            // What is really tested then is the following calls, whose tails must not suffer from
            // skipped work.
            std::vector<double> a(static_cast<size_t>(n), 0.0), b(static_cast<size_t>(n), 0.0);
            const bool okA = fast.Process(in.data(), discard ? nullptr : a.data(), n);
            const bool okB = literal.Process(in.data(), discard ? nullptr : b.data(), n);
            ASSERT_EQ(okA, okB) << "seed " << seed << " call " << call;
            fastOut.insert(fastOut.end(), a.begin(), a.end());
            literalOut.insert(literalOut.end(), b.begin(), b.end());
        }
        EXPECT_LT(RelativeError(fastOut, literalOut), 1e-12) << "seed " << seed;
    }
}

// The engine's steady state: both ears convolve the same mono block through a pair of
// convolvers each, with a fresh response (moving delay) handed in before every block.
TEST(PartitionedConvolution, FollowsTheBlockTransformInTheEnginesSteadyState)
{
    struct Rate
    {
        double sampleRate;
        int bufferSize;
    };
    const Rate rates[] = {{44100.0, 1024}, {48000.0, 2048}, {96000.0, 3072}, {192000.0, 5120}, {22050.0, 1024}};
    for (const Rate& rate : rates)
        for (bool longCalls : {false, true})
        {
            // longCalls adds 0 or 1 to the seed, so the two variants at one rate get different
            // noise: 44100 and 44101.
            std::mt19937 rng(static_cast<uint32_t>(rate.sampleRate) + longCalls);
            // The algorithm is chosen before the convolvers are wrapped, as only the pair is
            // returned. Both Reset calls also come before the first response, because a
            // convolver's Reset forgets its response.
            auto makePair = [&](bool literal) {
                auto* a = new CirraneConvolver(kN, true, true, false);
                auto* b = new CirraneConvolver(kN, true, true, false);
                a->UseBlockTransform(literal);
                b->UseBlockTransform(literal);
                auto pair = std::make_unique<BufProcessObjSmooth2>(a, b, kN);
                pair->Reset();
                pair->Reset(rate.bufferSize);
                return pair;
            };
            // Convolvers carry input and tails from call to call, so each ear needs its own pair
            // for each algorithm.
            std::unique_ptr<BufProcessObjSmooth2> fast[2] = {makePair(false), makePair(false)};
            std::unique_ptr<BufProcessObjSmooth2> literal[2] = {makePair(true), makePair(true)};
            std::vector<double> fastOut[2], literalOut[2];
            for (int block = 0; block < 40; ++block)
            {
                // Long calls take 1024 to 3023 samples, so they complete at least one block, and
                // their ends drift off the block boundaries.
                const int n = longCalls ? kN + static_cast<int>(rng() % 2000) : kN;
                const std::vector<double> mono = WhiteNoise(n, rng());
                for (int ear = 0; ear < 2; ++ear)
                {
                    // The delay moves 37 samples per block and wraps within 180 to 779: ear 0 has
                    // 772 at block 16 and 209 at block 17. Ear 1 starts at 270. Even the longest
                    // leaves room for the 128 taps.
                    const int delay = 180 + (block * 37 + ear * 90) % 600;
                    const SampleBuf r = ToBuf(EngineLikeResponse(rng(), delay, rate.sampleRate));
                    fast[ear]->SetResponseCopy(r);
                    literal[ear]->SetResponseCopy(r);
                    std::vector<double> a(static_cast<size_t>(n), 0.0), b(static_cast<size_t>(n), 0.0);
                    ASSERT_EQ(fast[ear]->Process(mono.data(), a.data(), n),
                              literal[ear]->Process(mono.data(), b.data(), n));
                    fastOut[ear].insert(fastOut[ear].end(), a.begin(), a.end());
                    literalOut[ear].insert(literalOut[ear].end(), b.begin(), b.end());
                }
            }
            for (int ear = 0; ear < 2; ++ear)
            {
                // Two silent streams would agree perfectly, so some signal is required before the
                // comparison means anything.
                EXPECT_GT(PeakAbs(fastOut[ear]), 0.01);
                EXPECT_LT(RelativeError(fastOut[ear], literalOut[ear]), 1e-12)
                    << rate.sampleRate << " Hz, ear " << ear << (longCalls ? ", long calls" : "");
            }
        }
}

// Block spectra are shared through a per-thread cache. A convolver that moves to another
// thread, or shares its thread with many others, finds its previous block gone and
// transforms it again.
TEST(PartitionedConvolution, IndependentOfThreadsAndCacheCrowding)
{
    constexpr int kConvolvers = 12;
    std::vector<std::unique_ptr<CirraneConvolver>> fast, literal;
    for (int i = 0; i < kConvolvers; ++i)
    {
        fast.push_back(std::make_unique<CirraneConvolver>(kN, true, true, false));
        literal.push_back(std::make_unique<CirraneConvolver>(kN, true, true, false));
        literal.back()->UseBlockTransform(true);
        // Distinct seeds and delays, 200 to 750, give each convolver its own response, so output
        // mixed up between convolvers would not match.
        const SampleBuf r = ToBuf(EngineLikeResponse(static_cast<uint32_t>(i), 200 + 50 * i, 44100.0));
        fast.back()->SetResponse(&r);
        literal.back()->SetResponse(&r);
    }
    std::vector<double> fastOut[kConvolvers], literalOut[kConvolvers];
    for (int call = 0; call < 12; ++call)
    {
        // Touches only the entries of convolver i and derives its noise from call and i instead of
        // a shared generator. The seeds do not collide, as i stays below 100: call 3 with
        // convolver 5 gives 305. The new thread is joined at once, so what is tested is moving
        // between threads, not running in parallel.
        auto run = [&](int i) {
            const std::vector<double> in = WhiteNoise(kN, static_cast<uint32_t>(100 * call + i));
            std::vector<double> a(kN), b(kN);
            fast[static_cast<size_t>(i)]->Process(in.data(), a.data(), kN);
            literal[static_cast<size_t>(i)]->Process(in.data(), b.data(), kN);
            fastOut[i].insert(fastOut[i].end(), a.begin(), a.end());
            literalOut[i].insert(literalOut[i].end(), b.begin(), b.end());
        };
        // Convolver 0 runs on a new thread every call; the others crowd this thread's cache.
        std::thread(run, 0).join();
        // Ten other convolvers run on this thread between two calls of the same one, each with
        // different input, so their blocks compete for the cache with its previous block.
        for (int i = 1; i < kConvolvers; ++i)
            run(i);
    }
    for (int i = 0; i < kConvolvers; ++i)
    {
        EXPECT_GT(PeakAbs(fastOut[i]), 0.01);
        EXPECT_LT(RelativeError(fastOut[i], literalOut[i]), 1e-12) << "convolver " << i;
    }
}
