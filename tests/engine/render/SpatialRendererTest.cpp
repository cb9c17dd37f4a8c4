#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/SpatialRenderer1.h"
#include "tests/engine/render/RenderFakes.h"
#include "tests/support/Signals.h"

// The renderer driven as a host drives it, against the convolution and the
// delay written out directly.
namespace
{
constexpr int kN = SpatialRenderer1::kBlockLength;
constexpr double kRate = 48000.0;

SpatialTarget1 Target(double elevation, double azimuth, double frames0, double frames1, double rate = kRate)
{
    SpatialTarget1 t;
    t.elevation = elevation;
    t.azimuth = azimuth;
    t.interaural[0] = frames0 / rate;
    t.interaural[1] = frames1 / rate;
    return t;
}

// Samples from the convolved stream to the output: the latency less the
// response's own onset, plus the ear's travel.
double StreamDelay(const SpatialRenderer1& renderer, const SpatialTarget1& target, int ear, double rate = kRate)
{
    return renderer.LatencyFrames() + (target.interaural[ear] - kAlignedOnsetSeconds) * rate;
}

// What each ear should give for a run: the responses its blocks took, crossfaded, then delayed.
std::vector<double> Expected(const FakeSource& source, const std::vector<double>& input, const RendererRun& run,
                             const SpatialRenderer1& renderer, int ear)
{
    std::vector<std::vector<double>> responses;
    for (const SpatialTarget1& t : run.blockTargets)
        responses.push_back(source.Response(ear, t.elevation, t.azimuth));
    return Delayed(CrossfadedConvolution(input, responses), StreamDelay(renderer, run.blockTargets[0], ear));
}

void Prepare(SpatialRenderer1& renderer, int call, int responseLength, double rate = kRate)
{
    renderer.Prepare(rate, std::max(call, 1), call < kN, responseLength);
}
}

// A still source: the output is the input convolved with the direction's
// response and delayed, whatever the calls; whole interaural delays are
// exact, fractional ones go through the band-limited delay.
TEST(SpatialRenderer, StillSourceIsTheConvolutionDelayed)
{
    struct Case
    {
        int call;
        int responseLength;
        double frames0, frames1;  // interaural travel per ear
        double tolerance;
    };
    const Case cases[] = {
        {64, 150, -62, 30, 1e-9},         {256, 1300, 12, -40, 1e-9},    {1000, 150, 0, 62, 1e-9},
        {1024, 1300, -62, 30, 1e-9},      {4096, 150, 5, -5, 1e-9},      {4096, 1300, 62, -62, 1e-9},
        {256, 1300, 10.37, -40.61, 2e-6}, {1024, 150, -62.4, 0.5, 2e-6},
    };
    const std::vector<double> input = WhiteNoise(20 * kN + 300, 11);
    for (const Case& c : cases)
    {
        FakeSource source(kRate, c.responseLength, FakeSource::Shape::kNoise);
        SpatialRenderer1 renderer;
        Prepare(renderer, c.call, c.responseLength);
        renderer.SetSource(&source);
        const SpatialTarget1 target = Target(10.0, 30.0, c.frames0, c.frames1);
        const RendererRun run = RenderInCalls(renderer, input, {c.call}, [&](int) { return target; });
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT(MaxAbsDiff(run.ears[ear], Expected(source, input, run, renderer, ear)), c.tolerance)
                << "calls of " << c.call << ", response of " << c.responseLength << ", ear " << ear;
    }
}

// A new direction in every call: each block crossfades from the last block's
// response to its own over the whole input history, with no warm-up; blocks
// that start in one call share its direction and are not crossfaded.
TEST(SpatialRenderer, MovingSourceCrossfadesTheTwoConvolutionsOfEachBlock)
{
    struct Case
    {
        int call;
        int responseLength;
    };
    const Case cases[] = {{256, 1300}, {64, 150}, {1000, 1300}, {1024, 1300}, {3000, 150}};
    const std::vector<double> input = WhiteNoise(16 * kN + 100, 12);
    for (const Case& c : cases)
    {
        FakeSource source(kRate, c.responseLength, FakeSource::Shape::kNoise, 3);
        SpatialRenderer1 renderer;
        Prepare(renderer, c.call, c.responseLength);
        renderer.SetSource(&source);
        const RendererRun run = RenderInCalls(renderer, input, {c.call},
                                              [](int call) { return Target(call % 7 * 5.0, 3.0 * call, -20, 20); });
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT(MaxAbsDiff(run.ears[ear], Expected(source, input, run, renderer, ear)), 1e-9)
                << "calls of " << c.call << ", ear " << ear;
    }
}

// Each block takes the direction of the call that brings its first frame,
// whatever the call lengths: a constant input through single-sample
// responses of a different level per direction shows, at each block's
// start, the level of the block before in full.
TEST(SpatialRenderer, EveryBlockTakesTheDirectionOfTheCallBringingItsFirstFrame)
{
    const int calls[] = {1, 7, 64, 100, 333, 1000, 1023, 1024, 1500, 4096};
    const std::vector<double> ones(14 * kN, 1.0);
    for (int call : calls)
    {
        FakeSource source(kRate, 64, FakeSource::Shape::kImpulse);
        SpatialRenderer1 renderer;
        Prepare(renderer, call, 64);
        renderer.SetSource(&source);
        const RendererRun run = RenderInCalls(renderer, ones, {call}, [](int c) { return Target(0.0, c % 360, 0, 0); });
        const int shift = static_cast<int>(StreamDelay(renderer, run.blockTargets[0], 0));
        int changes = 0;
        for (size_t b = 1; b < run.blockTargets.size() && b * kN + shift < ones.size(); ++b)
        {
            const double heard = run.ears[0][b * kN + shift];
            ASSERT_NEAR(heard, 1.0 + run.blockTargets[b - 1].azimuth / 360.0, 1e-12)
                << "calls of " << call << ", block " << b;
            changes += b > 1 && heard != run.ears[0][(b - 1) * kN + shift];
        }
        if (call <= kN)
        {
            EXPECT_GE(changes, 8) << "calls of " << call;
        }
    }
}

// A unit impulse at the onset of the response comes out at the latency plus
// the ear's travel, as the band-limited impulse delayed that much.
TEST(SpatialRenderer, OnsetComesOutAtTheLatencyPlusTheInterauralDelay)
{
    // Frames at 48 kHz, in proportion at the other rates (the onset is a
    // whole number of frames at each); 62.4 is the largest travel.
    const double travels[] = {0.0, 25.0, -62.0, 10.37, -62.4, 62.4};
    for (double rate : {48000.0, 96000.0, 192000.0})
        for (int call : {64, 1024})
            for (double travel : travels)
            {
                const double frames = travel * rate / kRate;
                FakeSource source(rate, 400, FakeSource::Shape::kImpulse);
                SpatialRenderer1 renderer;
                Prepare(renderer, call, 400, rate);
                renderer.SetSource(&source);
                const SpatialTarget1 target = Target(0.0, 0.0, frames, -frames, rate);
                std::vector<double> impulse(static_cast<size_t>(renderer.LatencyFrames() + 3 * kN), 0.0);
                impulse[0] = 1.0;
                const RendererRun run = RenderInCalls(renderer, impulse, {call}, [&](int) { return target; });
                for (int ear = 0; ear < 2; ++ear)
                {
                    const double onset = renderer.LatencyFrames() + target.interaural[ear] * rate;
                    std::vector<double> atOnset(impulse.size(), 0.0);
                    atOnset[static_cast<size_t>(source.Onset())] = 1.0;
                    const std::vector<double> expected = Delayed(atOnset, onset - source.Onset());
                    EXPECT_LT(MaxAbsDiff(run.ears[ear], expected), 1e-6)
                        << rate << " Hz, calls of " << call << ", travel " << frames << " frames, ear " << ear;
                    EXPECT_NEAR(PeakIndex(run.ears[ear]), std::round(onset), 0.0) << rate << " Hz, ear " << ear;
                }
            }
}

// After Restart the output is silent through the latency, then the new
// input convolved with the first response at full level: no crossfade from
// nothing, nothing of the earlier signal, no delay ramp.
TEST(SpatialRenderer, RestartStartsFromSilenceWithTheFirstResponseAtOnce)
{
    for (int call : {256, 1024})
    {
        FakeSource source(kRate, 1300, FakeSource::Shape::kNoise, 5);
        SpatialRenderer1 renderer;
        Prepare(renderer, call, 1300);
        renderer.SetSource(&source);
        RenderInCalls(renderer, WhiteNoise(5 * kN + call / 2, 13), {call},
                      [](int c) { return Target(0.0, 40.0 * c, 60, -60); });
        renderer.Restart();
        const std::vector<double> input = WhiteNoise(8 * kN, 14);
        const SpatialTarget1 still = Target(20.0, 200.0, -30, 30);
        const RendererRun run = RenderInCalls(renderer, input, {call}, [&](int) { return still; });
        for (int ear = 0; ear < 2; ++ear)
        {
            EXPECT_LT(MaxAbsDiff(run.ears[ear], Expected(source, input, run, renderer, ear)), 1e-9)
                << "calls of " << call << ", ear " << ear;
            EXPECT_EQ(FirstAbove(run.ears[ear], 1e-9),
                      static_cast<size_t>(StreamDelay(renderer, still, ear)) + static_cast<size_t>(source.Onset()));
        }
    }
}

// A new source takes over from the block being gathered (the short-block
// path: from the one rendered meanwhile, the block before), crossfaded like
// a new direction; setting none keeps the responses in force.
TEST(SpatialRenderer, NewSourceCrossfadesAndNoSourceKeepsTheResponse)
{
    for (int call : {256, 1024})
    {
        FakeSource first(kRate, 700, FakeSource::Shape::kNoise, 21);
        FakeSource second(kRate, 700, FakeSource::Shape::kNoise, 22);
        SpatialRenderer1 renderer;
        Prepare(renderer, call, 700);
        renderer.SetSource(&first);
        const SpatialTarget1 still = Target(0.0, 90.0, 10, -10);
        const int callsPerBlock = kN / call;
        const std::vector<double> input = WhiteNoise(12 * kN, 15);
        const RendererRun run = RenderInCalls(renderer, input, {call}, [&](int c) {
            if (c == 4 * callsPerBlock)
                renderer.SetSource(&second);
            if (c == 7 * callsPerBlock)
                renderer.SetSource(nullptr);
            return still;
        });
        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<std::vector<double>> responses;
            for (size_t b = 0; b < run.blockTargets.size(); ++b)
                responses.push_back(
                    (b < (call < kN ? 3u : 4u) ? first : second).Response(ear, still.elevation, still.azimuth));
            const std::vector<double> expected =
                Delayed(CrossfadedConvolution(input, responses), StreamDelay(renderer, still, ear));
            EXPECT_LT(MaxAbsDiff(run.ears[ear], expected), 1e-9) << "calls of " << call << ", ear " << ear;
        }
    }
}

// A delay that moves by more than 1 % of the block (10.24 frames) from one
// block to the next is not ramped: the block crossfades, with the responses'
// weights, from the stream in force read at the old delay into the next
// response's stream read at the new delay, no sample at a delay between.
// The line then carries the new stream, so that its reads before the block
// hear the old one. A change of up to 1 % ramps across the block, as before.
TEST(SpatialRenderer, DelayJumpCrossfadesTwoReadsWhereSmallChangesRamp)
{
    struct Case
    {
        const char* what;
        int call;
        double before[2], after[2];  // interaural travel per ear, frames
        double azimuthAfter;         // 30: the response stays
        double tolerance;
    };
    const Case cases[] = {
        {"60 frames either way", 256, {-30, 30.25}, {30, -29.75}, 30.0, 2e-6},
        {"60 frames either way", 1024, {-30, 30}, {30, -30}, 30.0, 1e-9},
        {"62 frames and a new response", 256, {0, -62}, {62, 0}, 210.0, 1e-9},
        {"62 frames and a new response", 1024, {0.5, -62}, {62, 0}, 210.0, 2e-6},
        {"just over 1 %", 1024, {0, -5.5}, {11, 5.5}, 30.0, 2e-6},
        {"1 %: ramped", 256, {0, 5.5}, {10, -4.5}, 30.0, 2e-6},
        {"1 % and a new response: ramped", 1024, {0, 5.5}, {10, -4.5}, 210.0, 2e-6},
    };
    constexpr int kJumpBlock = 5;
    const std::vector<double> input = WhiteNoise(10 * kN, 16);
    const size_t blocks = input.size() / kN;
    for (const Case& c : cases)
    {
        FakeSource source(kRate, 700, FakeSource::Shape::kNoise, 4);
        SpatialRenderer1 renderer;
        Prepare(renderer, c.call, 700);
        renderer.SetSource(&source);
        const SpatialTarget1 before = Target(0.0, 30.0, c.before[0], c.before[1]);
        const SpatialTarget1 after = Target(0.0, c.azimuthAfter, c.after[0], c.after[1]);
        const RendererRun run = RenderInCalls(
            renderer, input, {c.call}, [&](int call) { return call * c.call < kJumpBlock * kN ? before : after; });
        // Frames from the line's output to the renderer's.
        const int queued = renderer.LatencyFrames() - SpatialRenderer1::BaseDelayFrames(kRate);
        for (int ear = 0; ear < 2; ++ear)
        {
            const double from = StreamDelay(renderer, before, ear), to = StreamDelay(renderer, after, ear);
            const bool ramped = std::fabs(to - from) <= 0.01 * kN;
            const std::vector<double> first = source.Response(ear, 0.0, 30.0);
            const std::vector<double> second = source.Response(ear, 0.0, c.azimuthAfter);
            std::vector<std::vector<double>> responses(blocks, first);
            const std::vector<double> old = CrossfadedConvolution(input, responses);
            std::fill(responses.begin() + kJumpBlock, responses.end(), second);
            const std::vector<double> crossfaded = CrossfadedConvolution(input, responses);
            std::vector<double> next = CrossfadedConvolution(input, std::vector<std::vector<double>>(blocks, second));
            std::copy(old.begin(), old.begin() + kJumpBlock * kN, next.begin());
            const std::vector<double> atOld = Delayed(ramped ? crossfaded : old, from);
            const std::vector<double> atNew = Delayed(ramped ? crossfaded : next, to);

            std::vector<double> expected(input.size());
            for (size_t t = 0; t < input.size(); ++t)
            {
                const long i = static_cast<long>(t) - queued - kJumpBlock * kN;  // into the jump's block
                const double w = static_cast<double>(i) / kN;
                if (i < 0 || i >= kN)
                    expected[t] = i < 0 ? atOld[t] : atNew[t];
                else if (ramped)
                    expected[t] = DelayedAt(crossfaded, t, from + (to - from) * w);
                else
                    expected[t] = atOld[t] * (1.0 - w) + atNew[t] * w;
            }
            EXPECT_LT(MaxAbsDiff(run.ears[ear], expected), c.tolerance)
                << c.what << ", calls of " << c.call << ", ear " << ear;
        }
    }
}
