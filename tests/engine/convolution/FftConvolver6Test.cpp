#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "engine/convolution/CirraneConvolver.h"
#include "tests/engine/convolution/ConvolutionReference.h"
#include "tests/support/Signals.h"

namespace
{
constexpr int kN = 1024;

// Both algorithms with the engine's settings: the partitioned one and the block-transform reference.
class BothAlgorithms : public ::testing::TestWithParam<bool>
{
protected:
    std::unique_ptr<CirraneConvolver> Make() const
    {
        auto c = std::make_unique<CirraneConvolver>(kN, true, true, false);
        c->UseBlockTransform(GetParam());
        EXPECT_EQ(c->IsPartitioned(), !GetParam());
        return c;
    }
};

std::string AlgorithmName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "BlockTransform" : "Partitioned";
}

ConvolverScript Script(int length, std::vector<int> calls, std::vector<double> response, uint32_t seed)
{
    ConvolverScript s;
    s.input = WhiteNoise(length, seed);
    s.calls = std::move(calls);
    if (!response.empty())
        s.responses.push_back({0, std::move(response)});
    return s;
}

// Checks the output against the expected stream (or its prefix) and the leading-silence
// contract: a call returns true exactly when it reaches past the first N samples.
void ExpectOutput(CirraneConvolver& c, const ConvolverScript& s, const std::vector<double>& expected,
                  const std::string& label)
{
    const ConvolverRun run = RunScript(c, s);
    ASSERT_GE(expected.size(), run.output.size()) << label;
    EXPECT_LT(RelativeError(run.output, expected), 1e-12) << label;
    int end = 0;
    for (size_t i = 0; i < s.calls.size(); ++i)
    {
        end += s.calls[i];
        EXPECT_EQ(run.results[i], end > kN) << label << " call " << i;
    }
    for (int i = 0; i < kN && i < static_cast<int>(run.output.size()); ++i)
        ASSERT_EQ(run.output[static_cast<size_t>(i)], 0.0) << label << " sample " << i;
}

// `model` describes the convolver's whole history when it differs from what is run now.
void ExpectMatchesReference(CirraneConvolver& c, const ConvolverScript& s, const std::string& label,
                            const ConvolverScript* model = nullptr)
{
    ExpectOutput(c, s, ReferenceOutput(model ? *model : s, kN), label);
}
}

INSTANTIATE_TEST_SUITE_P(Convolver, BothAlgorithms, ::testing::Bool(), AlgorithmName);

// Call patterns of the host and the adapter, with responses from a single tap to 8192 samples,
// including responses shorter than the block (the low sample rates).
TEST_P(BothAlgorithms, MatchesDirectConvolutionForAnyCallLengths)
{
    constexpr int kLength = 12 * kN;
    const std::vector<std::pair<const char*, std::vector<int>>> patterns = {
        {"1024", std::vector<int>(12, 1024)},
        {"512", std::vector<int>(24, 512)},
        {"1536", std::vector<int>(8, 1536)},
        {"300", std::vector<int>(41, 300)},
        {"random 1..3000", RandomCalls(kLength, 1, 3000, 7)},
    };
    const int lengths[] = {1, 7, 100, 512, 1000, 1024, 1025, 2048, 3000, 4096};
    uint32_t seed = 1;
    for (int length : lengths)
    {
        seed += 2;
        // The output never depends on later input, so one long reference serves every pattern.
        ConvolverScript longest =
            Script(kLength, std::vector<int>(1, kLength + 3000), WhiteNoise(length, seed), seed + 1);
        const std::vector<double> expected = ReferenceOutput(longest, kN);
        for (const auto& [name, calls] : patterns)
        {
            ConvolverScript s = longest;
            s.calls = calls;
            auto c = Make();
            ExpectOutput(*c, s, expected, std::string(name) + " response " + std::to_string(length));
        }
    }
}

// Long dense responses, and the engine's responses at every host rate: below 44.1 kHz they are
// shorter than the block (their spectrum is then taken at the block's transform length), above
// it longer, up to 16384 samples at 384 kHz.
TEST_P(BothAlgorithms, LongResponsesAndTheEnginesAtEveryRate)
{
    struct Case
    {
        std::string name;
        std::vector<double> response;
    };
    std::vector<Case> cases = {{"8192 noise", WhiteNoise(8192, 3)}, {"5000 noise", WhiteNoise(5000, 4)}};
    uint32_t seed = 5;
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
    {
        ++seed;
        cases.push_back({std::to_string(static_cast<int>(rate)) + " Hz",
                         EngineLikeResponse(seed, static_cast<int>(150 + 80 * (seed % 8)), rate)});
    }
    for (const Case& k : cases)
    {
        // Long enough for the last partition and the longest Nyquist term to take part.
        const int length = (8 + 2 * static_cast<int>(k.response.size()) / kN) * kN;
        const ConvolverScript s = Script(length, RandomCalls(length, 1, 3000, 11), k.response, 12);
        auto c = Make();
        ExpectMatchesReference(*c, s, k.name + ", " + std::to_string(k.response.size()) + " samples");
    }
}

TEST_P(BothAlgorithms, LeadingSilenceByCallLength)
{
    struct Case
    {
        std::vector<int> calls;
        std::vector<bool> results;
        int firstSignalSample;  // where the convolved signal starts in the output stream
    };
    const Case cases[] = {
        {{1024, 1024, 1024}, {false, true, true}, 1024},
        {{512, 512, 512, 512}, {false, false, true, true}, 1024},
        {{1536, 1536}, {true, true}, 1024},
        {{300, 300, 300, 300, 300}, {false, false, false, true, true}, 1024},
    };
    for (const Case& k : cases)
    {
        ConvolverScript s;
        s.calls = k.calls;
        s.input.assign(6000, 1.0);  // a nonzero response-free signal: the delayed input itself
        auto c = Make();
        const ConvolverRun run = RunScript(*c, s);
        EXPECT_EQ(run.results, k.results);
        EXPECT_EQ(run.output[static_cast<size_t>(k.firstSignalSample) - 1], 0.0);
        EXPECT_NE(run.output[static_cast<size_t>(k.firstSignalSample)], 0.0);
    }
}

// A unit impulse of N samples and no response at all both give the delayed input less
// each block's Nyquist component.
TEST_P(BothAlgorithms, IdentityAndNoResponse)
{
    const std::vector<double> unit = Impulse(kN, 0);
    for (const std::vector<double>& response : {unit, std::vector<double>{}})
    {
        const ConvolverScript s = Script(8 * kN, RandomCalls(8 * kN, 1, 3000, 21), response, 22);
        auto c = Make();
        ExpectMatchesReference(*c, s, response.empty() ? "none" : "unit");
        // Without the Nyquist terms the output would be the input itself.
        const ConvolverRun run = RunScript(*Make(), s);
        std::vector<double> delayed(run.output.size(), 0.0);
        for (size_t i = kN; i < delayed.size() && i - kN < s.input.size(); ++i)
            delayed[i] = s.input[i - kN];
        EXPECT_LT(RelativeError(run.output, delayed), 0.05);
    }
}

TEST_P(BothAlgorithms, SilenceGivesExactZerosOnceTailsHaveLeft)
{
    ConvolverScript s = Script(4 * kN, std::vector<int>(16, 1024), WhiteNoise(2048, 31), 32);
    for (int i = 0; i < 11 * kN; ++i)
        s.input.push_back((i & 1 ? 1e-16 : -0.9e-16));
    auto c = Make();
    const ConvolverRun run = RunScript(*c, s);
    // Four signal blocks, a response of two blocks and the block of delay have passed by sample 8N.
    for (size_t i = 8 * kN; i < run.output.size(); ++i)
        ASSERT_EQ(run.output[i], 0.0) << i;
    EXPECT_NE(run.output[5 * kN], 0.0);
}

// A new response applies from the next block and cuts the old tail at once, whenever it comes.
TEST_P(BothAlgorithms, ResponseChangesMidStream)
{
    ConvolverScript s;
    s.input = WhiteNoise(30 * kN, 41);
    s.calls = RandomCalls(30 * kN, 1, 3000, 42);
    std::mt19937 rng(43);
    const int lengths[] = {3000, 1, 512, 2048, 8192, 100, 1024, 0, 4096};
    int i = 0;
    for (size_t call = 0; call < s.calls.size(); call += 1 + rng() % 4)
        s.responses.push_back({static_cast<int>(call), WhiteNoise(lengths[i++ % 9], static_cast<uint32_t>(call))});
    auto c = Make();
    ExpectMatchesReference(*c, s, "changes");
}

TEST_P(BothAlgorithms, EmptyResponseLeavesThePreviousInForce)
{
    ConvolverScript s = Script(10 * kN, std::vector<int>(10, 1024), WhiteNoise(1500, 51), 52);
    ConvolverScript withEmpty = s;
    withEmpty.responses.push_back({4, {}});
    auto a = Make();
    auto b = Make();
    EXPECT_EQ(a->GetResponse(), nullptr);
    const ConvolverRun plain = RunScript(*a, s);
    const ConvolverRun empty = RunScript(*b, withEmpty);
    EXPECT_EQ(plain.output, empty.output);
    ASSERT_NE(b->GetResponse(), nullptr);
    EXPECT_EQ(b->GetResponse()->Size(), 0);
    ASSERT_NE(a->GetResponse(), nullptr);
    EXPECT_EQ(a->GetResponse()->Size(), 1500);
}

// Reset forgets the response, ClearSignal keeps it; both restart the leading silence.
TEST_P(BothAlgorithms, ResetAndClearSignalRestartTheStream)
{
    const std::vector<double> response = WhiteNoise(2000, 61);
    const ConvolverScript first = Script(5 * kN + 77, RandomCalls(5 * kN + 77, 1, 3000, 62), response, 63);
    ConvolverScript second = Script(7 * kN, RandomCalls(7 * kN, 1, 3000, 64), {}, 65);
    for (bool reset : {false, true})
    {
        auto c = Make();
        RunScript(*c, first);
        if (reset)
            c->Reset();
        else
            c->ClearSignal();
        ConvolverScript model = second;
        if (!reset)
            model.responses.push_back({0, response});
        ExpectMatchesReference(*c, second, reset ? "after Reset" : "after ClearSignal", &model);
    }
}

// Running ahead, each block comes one call later and the first call's input is
// not used: the output is that of the plain convolver, response changes and a
// restarted stream included.
TEST_P(BothAlgorithms, RunningAheadTakesEachBlockOneCallLater)
{
    ConvolverScript s;
    s.input = WhiteNoise(24 * kN, 71);
    s.calls = std::vector<int>(24, kN);
    s.responses = {
        {0, WhiteNoise(1500, 72)}, {5, WhiteNoise(3000, 73)}, {6, WhiteNoise(700, 74)}, {13, WhiteNoise(8192, 75)}};
    ConvolverScript ahead = s;
    ahead.input = WhiteNoise(kN, 76);  // not used
    ahead.input.insert(ahead.input.end(), s.input.begin(), s.input.end() - kN);
    auto plain = Make();
    auto c = Make();
    c->SetRunsAhead(true);
    const std::vector<double> expected = RunScript(*plain, s).output;
    EXPECT_LT(RelativeError(expected, ReferenceOutput(s, kN)), 1e-12);
    EXPECT_EQ(RunScript(*c, ahead).output, expected);
    c->Reset();
    EXPECT_EQ(RunScript(*c, ahead).output, expected) << "after Reset";
}
