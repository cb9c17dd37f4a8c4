#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <thread>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/ResampleBuffer.h"
#include "engine/plugin/HeadModel.h"
#include "tests/engine/convolution/ConvolutionReference.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"

namespace
{
using Channels = std::vector<std::vector<double>>;

// The phase is computed from t itself instead of being accumulated, so rounding does not build up
// over long signals. The amplitude is the peak value.
std::vector<double> Sine(size_t n, double rate, double frequency, double amplitude)
{
    std::vector<double> x(n);
    for (size_t t = 0; t < n; ++t)
        x[t] = amplitude * std::sin(2.0 * 3.141592653589793 * frequency * static_cast<double>(t) / rate);
    return x;
}

// The first argument is taken by value, so the caller's vector stays as it was and only the copy
// grows.
std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}

TEST(Cirrane, ConstructionStateAndPreset)
{
    auto plug = MakeCirrane(true, kHigh);  // a new instance's values
    EXPECT_EQ(plug->LatencyFrames(), 1024);
    EXPECT_EQ(plug->ParamCount(), 6);
    EXPECT_STREQ(plug->ParamAt(0)->NameText(), "Azimuth");
    EXPECT_STREQ(plug->ParamAt(3)->UnitText(), "dB");
    EXPECT_STREQ(plug->ParamAt(Cirrane::kQuality)->NameText(), "Quality");
    EXPECT_STREQ(plug->ParamAt(Cirrane::kDiffuseEq)->NameText(), "Diffuse EQ");
    EXPECT_TRUE(plug->HighQuality());
    StateBuffer state;
    ASSERT_TRUE(plug->SerializeParams(state));
    ASSERT_EQ(state.Size(), 48);
    // Azimuth, Elevation, SourceWidth, Gain, Quality (High), Diffuse EQ (on).
    const double expected[6] = {0.0, 0.0, 1.0, 0.0, 1.0, 1.0};
    for (int i = 0; i < 6; ++i)
    {
        double v = -1.0;
        state.GetDouble(&v, 8 * i);
        EXPECT_EQ(v, expected[i]) << i;
    }
    const PresetSlot* preset = plug->PresetAt(0);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->name, "-");
    EXPECT_EQ(preset->state.Size(), 48);
    EXPECT_EQ(std::memcmp(preset->state.Data(), state.Data(), 48), 0);
    EXPECT_FALSE(plug->ResourceFolder().empty()) << "the shipped set is found";
    EXPECT_GT(plug->HrtfSet().MeasuredDirections(), 300);
}

// An impulse comes out exactly the reported latency later, whichever path the
// call length selects: the short-block adapter adds one block.
TEST(Cirrane, MeasuredDelayEqualsReportedLatency)
{
    struct Case
    {
        int block;
        int latency;
    };
    const Case cases[] = {{1, 2048}, {256, 2048}, {1000, 2048}, {1023, 2048}, {1024, 1024}, {2048, 1024}};
    for (const Case& c : cases)
    {
        auto plug = MakeCirrane(false);
        PlayingHost hostPlayer(*plug, 44100.0, c.block);
        TestHost& host = hostPlayer.host;
        EXPECT_EQ(plug->LatencyFrames(), c.latency) << c.block;
        const std::vector<double> in = Impulse(12288, 5000);  // past the restart fade
        const Channels out = host.ProcessInBlocks({in}, 2, c.block);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ(PeakIndex(out[ch]), 5000 + c.latency) << "block " << c.block;
            // Without a response the convolver passes the signal (less its Nyquist share), doubled.
            EXPECT_NEAR(out[ch][5000 + c.latency], 2.0, 2e-3) << "block " << c.block;
        }
    }
}

// The path follows the prepared block size, not each call's length: calls of
// any length up to it (and beyond, should a host grow the block size without
// preparing again) come out delayed by the reported latency, without a seam.
TEST(Cirrane, PathIsChosenOnceFromThePreparedBlockSize)
{
    struct Case
    {
        int blockSize;
        int latency;
        std::vector<int> calls;
    };
    const Case cases[] = {{2048, 1024, {2048, 300, 1500, 1024, 1, 777, 1023}},
                          {512, 2048, {512, 1, 300, 511, 64, 200}},
                          {512, 2048, {512, 1500, 300, 2048}}};
    const int total = 24000;
    std::vector<double> in = Concat(Silence(5000), WhiteNoise(total - 5000, 4, 0.5));
    in[5000] = 1.0;
    for (const Case& c : cases)
    {
        auto run = [&](const std::vector<int>& calls) {
            auto plug = MakeCirrane(false);
            PlayingHost hostPlayer(*plug, 44100.0, c.blockSize);
            EXPECT_EQ(plug->LatencyFrames(), c.latency);
            Channels out(2);
            size_t pos = 0;
            for (size_t i = 0; pos < in.size(); ++i)
            {
                const size_t n = std::min(in.size() - pos, static_cast<size_t>(calls[i % calls.size()]));
                const std::vector<double> piece(in.begin() + static_cast<std::ptrdiff_t>(pos),
                                                in.begin() + static_cast<std::ptrdiff_t>(pos + n));
                const Channels got = hostPlayer.host.ProcessDouble({piece}, 2);
                for (int ch = 0; ch < 2; ++ch)
                    out[ch].insert(out[ch].end(), got[ch].begin(), got[ch].end());
                pos += n;
            }
            return out;
        };
        const Channels mixed = run(c.calls);
        const Channels steady = run({c.blockSize});
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(mixed[ch][5000 + c.latency], 2.0, 2e-3) << c.blockSize;
            const std::vector<double> head(mixed[ch].begin(), mixed[ch].begin() + 5000 + c.latency + 1);
            EXPECT_EQ(PeakIndex(head), 5000 + c.latency) << c.blockSize;
            EXPECT_LT(MaxAbsDiff(mixed[ch], steady[ch]), 1e-12) << "block size " << c.blockSize;
        }
    }
}

// With runs shorter than a block, a block's responses are made in the first
// run that gathers it, so a direction set in a later run of that block is
// heard from the next block on. Otherwise the short-block path is the direct
// path delayed by one block: set each change one block later on the direct
// path when it came after a block's first run, and the outputs are equal.
TEST(Cirrane, ShortRunsTakeADirectionFromTheBlocksFirstRun)
{
    struct Change
    {
        int run;
        int param;
        double value;
    };
    constexpr int kRun = 256;
    constexpr int kPerBlock = Cirrane::kBlockLength / kRun;
    // Runs 4k open block k; 4k + 1 .. 4k + 3 come after its responses were made.
    const std::vector<Change> changes = {{6 * kPerBlock, Cirrane::kAzimuth, 40.0},
                                         {8 * kPerBlock + 1, Cirrane::kAzimuth, -70.0},
                                         {11 * kPerBlock + 3, Cirrane::kElevation, 20.0},
                                         {13 * kPerBlock, Cirrane::kSourceWidth, 0.4},
                                         {15 * kPerBlock + 2, Cirrane::kAzimuth, 125.0}};
    const int blocks = 24;
    const std::vector<double> in = WhiteNoise(blocks * Cirrane::kBlockLength, 11, 0.5);
    auto render = [&](int runLength, auto changesBeforeRun) {
        auto plug = MakeCirrane();
        PlayingHost hostPlayer(*plug, 48000.0, runLength);
        Channels out(2);
        for (int run = 0; run * runLength < static_cast<int>(in.size()); ++run)
        {
            for (const Change& c : changes)
                if (changesBeforeRun(c) == run)
                    SetPlain(*plug, c.param, c.value);
            const auto from = in.begin() + static_cast<std::ptrdiff_t>(run) * runLength;
            const Channels got = hostPlayer.host.ProcessDouble({std::vector<double>(from, from + runLength)}, 2);
            for (int ch = 0; ch < 2; ++ch)
                out[ch].insert(out[ch].end(), got[ch].begin(), got[ch].end());
        }
        return out;
    };
    const Channels shortRuns = render(kRun, [](const Change& c) { return c.run; });
    const Channels direct = render(
        Cirrane::kBlockLength, [](const Change& c) { return c.run / kPerBlock + (c.run % kPerBlock == 0 ? 0 : 1); });
    // From the fourth block on, past the restart fade and the first direction handovers.
    const size_t from = 4 * Cirrane::kBlockLength;
    const size_t n = direct[0].size() - Cirrane::kBlockLength - from;
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<double> a(shortRuns[ch].begin() + static_cast<std::ptrdiff_t>(from + Cirrane::kBlockLength),
                                    shortRuns[ch].begin() +
                                        static_cast<std::ptrdiff_t>(from + Cirrane::kBlockLength + n));
        const std::vector<double> b(direct[ch].begin() + static_cast<std::ptrdiff_t>(from),
                                    direct[ch].begin() + static_cast<std::ptrdiff_t>(from + n));
        EXPECT_GT(PeakAbs(b), 0.05);
        EXPECT_LT(MaxAbsDiff(a, b), 1e-12) << "ear " << ch;
    }
}

// At every rate the output of a static direction is the true convolution of
// the input with the response built for it, scaled by 2 and by the rate
// ratio, less each block's Nyquist component, as the convolver removes it.
//
// Above 176.4 kHz a block's Nyquist component spreads over the convolver's
// whole transform (16 and 32 blocks at 192 and 384 kHz), longer than the
// pair's warm-up (11 and 19 blocks), so each response hand-over drops the
// rest of the earlier blocks' components: the output then differs from the
// reference by a small tone at exactly the Nyquist frequency, and only there.
TEST(Cirrane, StaticDirectionIsTheConvolutionWithTheBuiltResponseAtEveryRate)
{
    struct Case
    {
        double rate;
        double tolerance;
    };
    const Case cases[] = {{8000, 1e-9},  {11025, 1e-9}, {16000, 1e-9}, {22050, 1e-9},  {32000, 1e-9},  {44100, 1e-9},
                          {48000, 1e-9}, {88200, 1e-9}, {96000, 1e-9}, {176400, 1e-9}, {192000, 1e-3}, {384000, 1e-3}};
    const int kBlock = 1024;
    const double azimuth = 30.0, elevation = 10.0;
    for (const auto [rate, tolerance] : cases)
    {
        auto plug = MakeCirrane();
        SetPlain(*plug, 0, azimuth);
        SetPlain(*plug, 1, elevation);
        PlayingHost hostPlayer(*plug, rate, kBlock);
        TestHost& host = hostPlayer.host;
        // Silence while the first transitions (from no response) run out, then noise.
        const int settle = 40;
        const std::vector<double> in = Concat(Silence(settle * kBlock), WhiteNoise(6 * kBlock, 11, 0.5));
        const Channels out = host.ProcessInBlocks({in}, 2, kBlock);

        const EarDelays delays = ComputeEarDelays(-azimuth, -elevation, 1.0);
        for (int ear = 0; ear < 2; ++ear)
        {
            SampleBuf response;
            ASSERT_TRUE(plug->HrtfSet().BuildResponse(response, ear, kBlock, -elevation, delays.dataAzimuth,
                                                      ear == 0 ? delays.t0 : delays.t1));
            ResampleBuffer(response, true, 44100.0, rate);
            ConvolverScript script;
            script.input = in;
            script.calls.assign(in.size() / kBlock, kBlock);
            script.responses.push_back({0, std::vector<double>(response.Data(), response.Data() + response.Size())});
            std::vector<double> expected = ReferenceOutput(script, kBlock);
            const double scale = 2.0 * 44100.0 / rate;
            for (double& s : expected)
                s *= scale;
            const size_t from = static_cast<size_t>(settle) * kBlock;
            const std::vector<double> got(out[ear].begin() + from, out[ear].end());
            const std::vector<double> want(expected.begin() + from,
                                           expected.begin() + static_cast<std::ptrdiff_t>(in.size()));
            const double peak = PeakAbs(want);
            ASSERT_GT(peak, 1e-3) << rate;
            EXPECT_LT(MaxAbsDiff(got, want), tolerance * peak) << "rate " << rate << " ear " << ear;
            if (tolerance > 1e-9)
            {
                // What differs is an alternating component: it cancels in the sum of neighbours
                // wherever its amplitude holds still (it changes only in crossfade blocks).
                std::vector<double> gotPairs, wantPairs;
                for (size_t t = 0; t + 1 < got.size(); ++t)
                {
                    gotPairs.push_back(got[t] + got[t + 1]);
                    wantPairs.push_back(want[t] + want[t + 1]);
                }
                EXPECT_LT(MaxAbsDiff(gotPairs, wantPairs), 1e-6 * peak) << "rate " << rate << " ear " << ear;
            }
        }
    }
}

TEST(Cirrane, StoppedTransportIsSilentAndStartRestartsLikeAFreshInstance)
{
    const int kBlock = 1024;
    const std::vector<double> noise = WhiteNoise(8 * kBlock, 3, 0.5);

    auto plug = MakeCirrane();
    SetPlain(*plug, 0, 60.0);
    PlayingHost hostPlayer(*plug, 48000.0, kBlock);
    TestHost& host = hostPlayer.host;
    TestTransport& transport = hostPlayer.transport;
    host.ProcessInBlocks({noise}, 2, kBlock);  // playing: state builds up
    transport.playing = false;
    const Channels stopped = host.ProcessInBlocks({noise}, 2, kBlock);
    for (const auto& ch : stopped)
    {
        EXPECT_EQ(ch[kBlock - 1], 0.0) << "the stop's block fades out";
        EXPECT_EQ(PeakAbs(std::vector<double>(ch.begin() + kBlock, ch.end())), 0.0) << "then every sample is 0";
    }
    transport.playing = true;
    const Channels resumed = host.ProcessInBlocks({noise}, 2, kBlock);

    auto fresh = MakeCirrane();
    SetPlain(*fresh, 0, 60.0);
    PlayingHost freshHostPlayer(*fresh, 48000.0, kBlock);
    TestHost& freshHost = freshHostPlayer.host;
    const Channels first = freshHost.ProcessInBlocks({noise}, 2, kBlock);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(MaxAbsDiff(resumed[ch], first[ch]), 0.0) << "start = reset, fade-in, empty convolvers";
}

// Stopping fades the stop's block out to 0, smoothly (no step larger than the
// signal's own), and silence follows.
TEST(Cirrane, TransportStopFadesOutWithinOneBlock)
{
    // 64 and 256 run through the short-block adapter, 1024 through the direct path.
    for (const int block : {64, 256, 1024})
    {
        const std::vector<double> tone = Sine(60 * 1024, 48000.0, 1000.0, 0.5);
        auto render = [&](bool stop) {
            auto plug = MakeCirrane();
            SetPlain(*plug, 0, 50.0);
            PlayingHost hostPlayer(*plug, 48000.0, block);
            // 50 * 1024 is a multiple of all three block sizes, so the stop falls on a call
            // boundary and the fade fills one whole call.
            const size_t playFrames = 50 * 1024;
            const std::vector<double> head(tone.begin(), tone.begin() + playFrames);
            const std::vector<double> tail(tone.begin() + playFrames, tone.end());
            Channels out = hostPlayer.host.ProcessInBlocks({head}, 2, block);
            hostPlayer.transport.playing = !stop;
            const Channels rest = hostPlayer.host.ProcessInBlocks({tail}, 2, block);
            for (int ch = 0; ch < 2; ++ch)
                out[ch].insert(out[ch].end(), rest[ch].begin(), rest[ch].end());
            return out;
        };
        // The two renders differ only in the transport flag after stopAt, so the played one shows
        // what the stopped one would have given without the fade.
        const Channels played = render(false), stopped = render(true);
        const size_t stopAt = 50 * 1024;
        for (int ch = 0; ch < 2; ++ch)
        {
            double ownStep = 0.0;
            // The largest sample-to-sample step of the settled tone, taken over about 170 periods
            // of 48 samples, serves as the limit for a step that is not heard as a click.
            for (size_t t = stopAt - 8192; t < stopAt; ++t)
                ownStep = std::max(ownStep, std::fabs(played[ch][t + 1] - played[ch][t]));
            ASSERT_GT(ownStep, 1e-3);
            // Exact equality up to the stop: the fade must not reach back into samples already
            // played.
            for (size_t t = 0; t < stopAt; ++t)
                ASSERT_EQ(stopped[ch][t], played[ch][t]) << t;
            for (int i = 0; i < block; ++i)
            {
                // A falling raised cosine that ends on exactly 0. With a block of 64, i = 0 gives
                // about 0.9994, i = 31 gives 0.5 and i = 63 gives 0.
                const double w = 0.5 * (1.0 + std::cos(3.141592653589793 * (i + 1) / block));
                ASSERT_NEAR(stopped[ch][stopAt + i], played[ch][stopAt + i] * w, 1e-12) << block << " " << i;
            }
            // Starts at the last sample before the fade and ends at the first silent one, so both
            // edges of the fade are checked along with its inside.
            for (size_t t = stopAt - 1; t < stopAt + static_cast<size_t>(block); ++t)
                ASSERT_LE(std::fabs(stopped[ch][t + 1] - stopped[ch][t]), ownStep) << block << " " << t;
            EXPECT_EQ(PeakAbs(std::vector<double>(stopped[ch].begin() + stopAt + block, stopped[ch].end())), 0.0);
        }
    }
}

// A start is binaural from its first processed sample: the first response is
// heard at once, never the undirected input in both ears.
TEST(Cirrane, StartHasNoDryBurst)
{
    struct Case
    {
        double rate;
        int block;
    };
    for (const Case c : {Case{44100.0, 1024}, Case{48000.0, 1024}, Case{48000.0, 256}, Case{96000.0, 512}})
    {
        auto plug = MakeCirrane();
        SetPlain(*plug, 0, 90.0);  // right
        PlayingHost hostPlayer(*plug, c.rate, c.block);
        const int latency = plug->LatencyFrames();
        const std::vector<double> in = WhiteNoise(latency + 16 * 1024, 6, 0.5);
        const Channels out = hostPlayer.host.ProcessInBlocks({in}, 2, c.block);
        auto rms = [&](int ch, size_t from, size_t n) {
            double sum = 0.0;
            for (size_t t = from; t < from + n; ++t)
                sum += out[ch][t] * out[ch][t];
            return std::sqrt(sum / static_cast<double>(n));
        };
        for (size_t from = static_cast<size_t>(latency); from < static_cast<size_t>(latency) + 8192; from += 256)
        {
            EXPECT_GT(rms(1, from, 256), 2.0 * rms(0, from, 256))
                << c.rate << " Hz, runs of " << c.block << ", frame " << from;
        }
    }
}

TEST(Cirrane, StereoInputIsMixedToMonoAndOneOutputGetsEarZero)
{
    const int kBlock = 512;
    const std::vector<double> a = WhiteNoise(12 * kBlock, 1, 0.5), b = WhiteNoise(12 * kBlock, 2, 0.5);
    std::vector<double> mid(a.size());
    // The reference mix is the half-sum, so two equal channels would give the same level as one.
    for (size_t i = 0; i < a.size(); ++i)
        mid[i] = (a[i] + b[i]) * 0.5;

    // Each layout gets an instance of its own, so no convolver or fade state passes between the
    // compared runs.
    auto run = [&](const Channels& in, int outputs) {
        auto plug = MakeCirrane();
        SetPlain(*plug, 0, -45.0);
        PlayingHost hostPlayer(*plug, 44100.0, kBlock);
        TestHost& host = hostPlayer.host;
        return host.ProcessInBlocks(in, outputs, kBlock);
    };
    const Channels stereo = run({a, b}, 2);
    const Channels mono = run({mid}, 2);
    const Channels single = run({mid}, 1);
    EXPECT_GT(PeakAbs(stereo[0]), 0.01);
    // Equal up to rounding: the restart fade applies to the channels before they are mixed.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT(MaxAbsDiff(stereo[ch], mono[ch]), 1e-14);
    // Fatal, because single[0] is read next.
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(MaxAbsDiff(single[0], mono[0]), 0.0) << "ear 0 alone is unchanged, gain included";
    EXPECT_GT(MaxAbsDiff(mono[0], mono[1]), 0.01) << "the two ears differ off-centre";
}

TEST(Cirrane, GainGlidesPerSampleAndAFreshInstanceIsAudible)
{
    const int kBlock = 1024;
    const std::vector<double> in = WhiteNoise(40 * kBlock, 5, 0.5);
    auto fresh = MakeCirrane();
    PlayingHost freshHostPlayer(*fresh, 44100.0, kBlock);
    TestHost& freshHost = freshHostPlayer.host;
    const Channels reference = freshHost.ProcessInBlocks({in}, 2, kBlock);
    EXPECT_GT(PeakAbs(reference[0]), 0.05) << "never told about Gain, still at 0 dB";

    auto plug = MakeCirrane();
    PlayingHost hostPlayer(*plug, 44100.0, kBlock);
    TestHost& host = hostPlayer.host;
    const size_t change = 10 * kBlock;
    const std::vector<double> head(in.begin(), in.begin() + change), tail(in.begin() + change, in.end());
    Channels out = host.ProcessInBlocks({head}, 2, kBlock);
    SetPlain(*plug, 3, -12.0);
    const Channels after = host.ProcessInBlocks({tail}, 2, kBlock);
    const double target = std::exp(-12.0 * 0.1151292546497);
    int checked = 0;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const double r = reference[0][change + i];
        if (std::fabs(r) < 1e-3)
            continue;
        const double remaining = std::pow(0.999, static_cast<double>(i + 1));
        const double expected = remaining < 1e-7 ? target : target + (1.0 - target) * remaining;
        ASSERT_NEAR(after[0][i] / r, expected, 1e-6) << i;
        ++checked;
    }
    EXPECT_GT(checked, 20000);
    EXPECT_EQ(after[0].back() / reference[0][in.size() - 1], target) << "snapped exactly";
}

TEST(Cirrane, SavedStateReloadsToTheSameOutput)
{
    const int kBlock = 256;
    const std::vector<double> in = WhiteNoise(30 * kBlock, 9, 0.5);
    for (double quality : {kClassic, kHigh})
    {
        SCOPED_TRACE(quality);
        auto source = MakeCirrane(true, quality);
        SetPlain(*source, 0, 120.0);
        SetPlain(*source, 1, -30.0);
        SetPlain(*source, 2, 40.0);
        SetPlain(*source, 3, -6.0);
        SetPlain(*source, Cirrane::kDiffuseEq, 0.0);
        StateBuffer chunk;
        ASSERT_TRUE(source->SaveState(chunk));
        PlayingHost sourceHostPlayer(*source, 96000.0, kBlock);
        TestHost& sourceHost = sourceHostPlayer.host;
        const Channels expected = sourceHost.ProcessInBlocks({in}, 2, kBlock);

        // The other quality first: the state carries the one it was saved with.
        auto restored = MakeCirrane(true, 1.0 - quality);
        EXPECT_EQ(DispatchSteps(*restored).RestoreState(chunk), "");
        EXPECT_TRUE(restored->StateEquals(chunk, 0));
        EXPECT_EQ(restored->HighQuality(), quality == kHigh);
        PlayingHost restoredHostPlayer(*restored, 96000.0, kBlock);
        TestHost& restoredHost = restoredHostPlayer.host;
        const Channels got = restoredHost.ProcessInBlocks({in}, 2, kBlock);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ(MaxAbsDiff(got[ch], expected[ch]), 0.0);
    }
}

TEST(Cirrane, OtherParameterIndicesChangeNothing)
{
    auto plug = MakeCirrane();
    StateBuffer before, after;
    plug->SerializeParams(before);
    plug->ParameterChanged(Cirrane::kNumParams);
    plug->ParameterChanged(-1);
    plug->ParameterChanged(99);
    plug->SerializeParams(after);
    ASSERT_EQ(after.Size(), before.Size());
    EXPECT_EQ(std::memcmp(before.Data(), after.Data(), static_cast<size_t>(before.Size())), 0);
}

// Each thread writes a pointer of its own, so what the two calls can share is whatever the factory
// shares.
TEST(Cirrane, ConcurrentFactoryCallsBothSucceed)
{
    std::unique_ptr<Cirrane> a, b;
    std::thread t([&] { a = MakeCirrane(); });
    b = MakeCirrane();
    // Joined before the fatal check: leaving the test with a joinable thread would end the
    // program, and a must not be read until its thread has finished.
    t.join();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->HrtfSet().MeasuredDirections(), b->HrtfSet().MeasuredDirections());
}
