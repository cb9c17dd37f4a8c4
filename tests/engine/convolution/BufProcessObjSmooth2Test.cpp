#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/convolution/BufProcessObjSmooth2.h"
#include "engine/convolution/CirraneConvolver.h"
#include "engine/convolution/VectorKernels.h"
#include "tests/engine/convolution/ConvolutionReference.h"
#include "tests/support/Signals.h"

namespace
{
// Outputs a constant: the first sample of its latest response (0 without one), so the pair's
// output shows which response is heard and with what weight. Reports no signal for its first
// `silentCalls` calls after a reset, as a convolver does during its leading silence.
class LevelProcessor : public BufProcessObj2
{
public:
    LevelProcessor(std::vector<std::string>& log, const char* name, int silentCalls = 0)
        : mLog(log), mName(name), mSilentCalls(silentCalls)
    {
    }
    void Reset() override
    {
        mLevel = 0.0;
        mCalls = 0;
        mLog.push_back(mName + " reset");
    }
    void ClearSignal() override { mCalls = 0; }
    void SetResponse(const TypedBuf<double>* response) override
    {
        if (response && response->Size() > 0)
            mLevel = (*response)[0];
        mLog.push_back(mName + " install " + std::to_string(static_cast<int>(mLevel)));
    }
    TypedBuf<double>* GetResponse() override { return nullptr; }
    bool Process(const double*, double* output, int nFrames) override
    {
        const bool ok = ++mCalls > mSilentCalls;
        for (int i = 0; output && i < nFrames; ++i)
            output[i] = ok ? mLevel : 0.0;
        return ok;
    }
    void SetBufferSize(int bufferSize) override { mLog.push_back(mName + " size " + std::to_string(bufferSize)); }

private:
    std::vector<std::string>& mLog;
    std::string mName;
    int mSilentCalls;
    double mLevel = 0.0;
    int mCalls = 0;
};

SampleBuf Level(double value)
{
    SampleBuf b;
    b.Append(&value, 1);
    return b;
}

struct PairFixture : ::testing::Test
{
    std::vector<std::string> log;
    std::unique_ptr<BufProcessObjSmooth2> pair;
    std::vector<double> out;

    // A pair after a reset that has been heard with a response of level 0
    // (which took one call of each processor), so that the next response
    // starts a transition.
    void Make(int bufferSize, int silentCalls = 0)
    {
        pair = std::make_unique<BufProcessObjSmooth2>(new LevelProcessor(log, "a", silentCalls),
                                                      new LevelProcessor(log, "b", silentCalls), 1024);
        pair->Reset(bufferSize);
        pair->SetResponse(new SampleBuf(Level(0.0)));
        Run(1);
        log.clear();
    }
    bool Run(int n, double sentinel = -7.0)
    {
        out.assign(static_cast<size_t>(n), sentinel);
        return pair->Process(nullptr, out.data(), n);
    }
    bool Heard(double level) const
    {
        for (double s : out)
            if (s != level)
                return false;
        return true;
    }
    bool IsRamp(double from, double to) const
    {
        const double n = static_cast<double>(out.size());
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != from * (1.0 - i / n) + to * (i / n))
                return false;
        return true;
    }
};
}

// The warm-up lasts until the double-precision sum of n / mBufferSize (halved below 1) reaches 1,
// then one call crossfades with weights i/n and the new response alone is heard.
TEST_F(PairFixture, TransitionLengthByWarmUpSize)
{
    struct Case
    {
        int bufferSize;
        int callLength;
        int warmUpCalls;
    };
    const Case cases[] = {{1024, 1024, 1},  {2048, 1024, 4}, {3072, 1024, 7}, {4096, 1024, 8},
                          {5120, 1024, 11}, {2048, 2048, 1}, {2048, 4096, 1}, {1024, 300, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.bufferSize) + " / " + std::to_string(c.callLength));
        Make(c.bufferSize);
        pair->SetResponse(new SampleBuf(Level(1.0)));
        for (int call = 0; call < c.warmUpCalls; ++call)
        {
            ASSERT_TRUE(Run(c.callLength));
            EXPECT_TRUE(Heard(0.0)) << "warm-up call " << call;
            EXPECT_TRUE(pair->InTransition());
            EXPECT_EQ(pair->Step(), call + 1 == c.warmUpCalls ? 1 : 0);
        }
        ASSERT_TRUE(Run(c.callLength));
        EXPECT_TRUE(IsRamp(0.0, 1.0)) << "crossfade";
        EXPECT_EQ(out.back(), (c.callLength - 1.0) / c.callLength);
        EXPECT_FALSE(pair->InTransition());
        ASSERT_TRUE(Run(c.callLength));
        EXPECT_TRUE(Heard(1.0));
        EXPECT_EQ(log, (std::vector<std::string>{"b install 1"}));
    }
}

// The pair's crossfade loop is CrossfadeBuffers from 0 to 1 over the block, without its branches.
TEST(PairCrossfade, AgreesWithCrossfadeBuffers)
{
    for (int n : {1, 2, 300, 1024, 4096})
    {
        const SampleBuf a = ToBuf(WhiteNoise(n, 1));
        const SampleBuf b = ToBuf(WhiteNoise(n, 2));
        std::vector<double> expected(static_cast<size_t>(n)), actual(static_cast<size_t>(n));
        CrossfadeBuffers(a, b, expected.data(), 0.0, 1.0, 0.0, 1.0);
        CrossfadeLinear(actual.data(), a.Data(), b.Data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 4e-16) << n << " " << i;
    }
}

// The engine hands in a response before every block.
TEST_F(PairFixture, ResponsesHandedInEveryBlock)
{
    struct Expect
    {
        const char* heard;  // "old" level or "ramp" from old to new
        double from, to;
    };
    // 44.1 kHz: warm-up and crossfade alternate; responses 2, 4, ... arrive during a crossfade
    // and are replaced by the next block's before a transition can take them up.
    Make(1024);
    const Expect at44[] = {{"old", 0, 0}, {"ramp", 0, 1}, {"old", 1, 1}, {"ramp", 1, 3}, {"old", 3, 3}, {"ramp", 3, 5}};
    for (int call = 0; call < 6; ++call)
    {
        pair->SetResponseCopy(Level(call + 1));
        ASSERT_TRUE(Run(1024));
        const Expect& e = at44[call];
        EXPECT_TRUE(std::string(e.heard) == "old" ? Heard(e.from) : IsRamp(e.from, e.to)) << "call " << call;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b install 1", "a install 3", "b install 5"}));

    // 48 kHz: four warm-up calls drop responses 2..4; response 5, handed in before the
    // crossfade call, stays pending until response 6 replaces it and starts the next transition.
    Make(2048);
    for (int call = 0; call < 7; ++call)
    {
        pair->SetResponseCopy(Level(call + 1));
        ASSERT_TRUE(Run(1024));
        EXPECT_TRUE(call == 4 ? IsRamp(0, 1) : Heard(call < 4 ? 0.0 : 1.0)) << "call " << call;
        EXPECT_EQ(pair->ResponseChanged(), call == 4) << "call " << call;
    }
    EXPECT_EQ(log, (std::vector<std::string>{"b install 1", "a install 6"}));
}

// A processor without signal yet stalls the transition and leaves the output as it was;
// when idle the pair passes on the current processor's zeros.
TEST_F(PairFixture, FalseResultsLeaveTheOutputUntouched)
{
    Make(2048, 2);
    EXPECT_FALSE(Run(1024));
    EXPECT_TRUE(Heard(0.0));  // idle: the current processor's zeros

    Make(2048, 3);
    pair->SetResponse(new SampleBuf(Level(1.0)));
    for (int call = 0; call < 2; ++call)
    {
        EXPECT_FALSE(Run(1024, -7.0));
        EXPECT_TRUE(Heard(-7.0));
        EXPECT_EQ(pair->FadePos(), 0.0);
        EXPECT_EQ(pair->Step(), 0);
    }
    for (int call = 1; call <= 4; ++call)
    {
        ASSERT_TRUE(Run(1024));
        EXPECT_TRUE(Heard(0.0));
        EXPECT_EQ(pair->FadePos(), 0.25 * call);
    }
    ASSERT_TRUE(Run(1024));
    EXPECT_TRUE(IsRamp(0.0, 1.0));
}

TEST_F(PairFixture, ResetsReachBothProcessorsAndDropThePendingResponse)
{
    Make(1024);
    pair->SetResponse(new SampleBuf(Level(1.0)));
    pair->SetResponse(new SampleBuf(Level(2.0)));  // releases the first
    pair->Reset(3072);
    EXPECT_EQ(log, (std::vector<std::string>{"a size 3072", "b size 3072", "a reset", "b reset"}));
    EXPECT_FALSE(pair->ResponseChanged());
    ASSERT_TRUE(Run(1024));
    EXPECT_FALSE(pair->InTransition());

    // Nothing heard since the reset: the first response is heard at once.
    pair->SetResponse(new SampleBuf(Level(2.0)));
    ASSERT_TRUE(Run(1024));
    EXPECT_FALSE(pair->InTransition());
    EXPECT_TRUE(Heard(2.0));
    pair->SetResponse(new SampleBuf(Level(3.0)));
    ASSERT_TRUE(Run(1024));
    EXPECT_TRUE(pair->InTransition());
    pair->Reset();
    EXPECT_FALSE(pair->InTransition());
    EXPECT_FALSE(pair->HeardWithResponse());
    EXPECT_EQ(pair->FadePos(), -1.0);
}

// After a processing reset there is nothing heard to fade from: the first
// response is heard from the first convolved sample, never the unconvolved
// input. The standby convolver has kept in step, so the next response, handed
// in before the next block as the engine does, fades in as any transition does.
TEST(PairWithConvolvers, FirstResponseAfterResetIsHeardAtOnce)
{
    constexpr int kN = 1024;
    BufProcessObjSmooth2 pair(new CirraneConvolver(kN, true, true, false), new CirraneConvolver(kN, true, true, false),
                              kN);
    pair.Reset();
    pair.Reset(kN);
    ConvolverScript first;
    first.input = WhiteNoise(5 * kN, 3);
    first.calls.assign(5, kN);
    first.responses.push_back({0, WhiteNoise(1024, 4, 0.2)});
    ConvolverScript second = first;
    second.responses = {{1, WhiteNoise(1024, 5, 0.2)}};
    const std::vector<double> expected = ReferenceOutput(first, kN);
    const std::vector<double> expectedSecond = ReferenceOutput(second, kN);
    auto slice = [](const std::vector<double>& v, int call) {
        return std::vector<double>(v.begin() + call * kN, v.begin() + (call + 1) * kN);
    };

    pair.SetResponseCopy(ToBuf(first.responses[0].second));
    std::vector<double> out(kN, -7.0);
    EXPECT_FALSE(pair.Process(first.input.data(), out.data(), kN));
    EXPECT_EQ(out, std::vector<double>(kN, 0.0)) << "the leading silence";
    EXPECT_FALSE(pair.InTransition());

    pair.SetResponseCopy(ToBuf(second.responses[0].second));
    ASSERT_TRUE(pair.Process(first.input.data() + kN, out.data(), kN));
    EXPECT_LT(RelativeError(out, slice(expected, 1)), 1e-12) << "warm-up: the first response";
    ASSERT_TRUE(pair.Process(first.input.data() + 2 * kN, out.data(), kN));
    EXPECT_FALSE(pair.InTransition());
    for (int i = 0; i < kN; ++i)
    {
        const double w = i / static_cast<double>(kN);
        ASSERT_NEAR(out[i], slice(expected, 2)[i] * (1 - w) + slice(expectedSecond, 2)[i] * w, 1e-12);
    }
    ASSERT_TRUE(pair.Process(first.input.data() + 3 * kN, out.data(), kN));
    EXPECT_LT(RelativeError(out, slice(expectedSecond, 3)), 1e-12);
}
