// The High quality rendering as a listener and a host meet it: the same
// image at every rate, motion without steps, time-aligned output, and old
// projects that keep the Classic sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plugin/HeadModel.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/Signals.h"
#include "tests/support/Spectra.h"
#include "tests/support/TestHost.h"

namespace
{
using Channels = std::vector<std::vector<double>>;
constexpr double kPi = 3.141592653589793;

struct Direction
{
    double azimuth, elevation;
};
// Front, sides, back, above, below and in between.
constexpr Direction kDirections[] = {{0, 0},     {90, 0},   {-90, 0},   {180, 0},  {45, 20},
                                     {-30, -30}, {135, 10}, {-150, 35}, {60, -60}, {0, -85}};

// Both ears' output for a click, from the click's frame on, long enough to
// hold the whole response. The click follows the first call, which a
// restart fades in.
Channels ClickResponse(Cirrane& plug, TestHost& host, const Direction& d, double width = 1.0)
{
    SetPlain(plug, Cirrane::kAzimuth, d.azimuth);
    SetPlain(plug, Cirrane::kElevation, d.elevation);
    SetPlain(plug, Cirrane::kSourceWidth, width);
    host.Driver().Restart();
    const int clickAt = host.Driver().BlockSize();
    const int frames = clickAt + plug.LatencyFrames() + 4 * 8192;
    Channels out = host.ProcessInBlocks({Impulse<double>(frames, clickAt)}, 2, host.Driver().BlockSize());
    for (std::vector<double>& ear : out)
    {
        ear.erase(ear.begin(), ear.begin() + clickAt);
        EXPECT_GT(PeakAbs(ear), 1e-3) << "the click comes through";
    }
    return out;
}

std::vector<double> Frequencies(double rate)
{
    std::vector<double> f;
    const double top = std::min(16000.0, 0.9 * rate / 2.0);
    for (double x = 100.0; x <= top; x *= std::pow(2.0, 1.0 / 6.0))
        f.push_back(x);
    return f;
}
}

// At every rate a session may run, each direction sounds as it does at the
// data's own rate: the magnitude of both ears within 0.5 dB up to 16 kHz (or
// near the rate's Nyquist), the level difference at 100 Hz within 1 dB.
TEST(HighQuality, EveryRateGivesTheImageOfTheDataRate)
{
    auto reference = MakeCirrane(true, kHigh);
    SetPlain(*reference, Cirrane::kDiffuseEq, 0.0);
    PlayingHost referenceHost(*reference, 44100.0, 1024);
    std::vector<Channels> expected;
    for (const Direction& d : kDirections)
    {
        Channels both = ClickResponse(*reference, referenceHost.host, d);
        for (std::vector<double>& ear : both)
            ear = TrimmedResponse(ear, 1e-9);
        expected.push_back(both);
    }

    for (double rate : {8000.0, 22050.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE(rate);
        auto plug = MakeCirrane(true, kHigh);
        SetPlain(*plug, Cirrane::kDiffuseEq, 0.0);
        PlayingHost player(*plug, rate, 1024);
        double worst = 0.0, worstIld = 0.0;
        for (size_t k = 0; k < std::size(kDirections); ++k)
        {
            Channels got = ClickResponse(*plug, player.host, kDirections[k]);
            for (std::vector<double>& ear : got)
                ear = TrimmedResponse(ear, 1e-9);
            for (int ear = 0; ear < 2; ++ear)
                for (double f : Frequencies(rate))
                    worst = std::max(
                        worst, std::fabs(BandLevelDb(got[ear], rate, f) - BandLevelDb(expected[k][ear], 44100.0, f)));
            const double ild = BandLevelDb(got[0], rate, 100.0) - BandLevelDb(got[1], rate, 100.0);
            const double ildExpected =
                BandLevelDb(expected[k][0], 44100.0, 100.0) - BandLevelDb(expected[k][1], 44100.0, 100.0);
            worstIld = std::max(worstIld, std::fabs(ild - ildExpected));
        }
        EXPECT_LT(worst, 0.5) << "dB, worst band of ten directions";
        EXPECT_LT(worstIld, 1.0) << "dB, level difference at 100 Hz";
    }
}

// A direction change reaches the output within one block of 1024 frames
// (plus the latency), whatever the call length and the rate.
TEST(HighQuality, ADirectionChangeIsHeardWithinOneBlock)
{
    const struct
    {
        double rate;
        int calls;
        int changeAt;  // frames, a call boundary
    } cases[] = {{48000.0, 64, 64 * 70},
                 {48000.0, 1000, 9000},
                 {96000.0, 256, 256 * 23},
                 {44100.0, 4096, 4096 * 3},
                 {192000.0, 1024, 1024 * 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, calls of " << c.calls);
        const int total = c.changeAt + 8 * 4096;
        const std::vector<double> in = WhiteNoise(total, 5, 0.5);
        Channels outs[2];
        for (int moved = 0; moved < 2; ++moved)
        {
            auto plug = MakeCirrane(true, kHigh);
            SetPlain(*plug, Cirrane::kAzimuth, 30.0);
            PlayingHost player(*plug, c.rate, c.calls);
            Channels out(2);
            for (int at = 0; at < total; at += c.calls)
            {
                if (moved && at == c.changeAt)
                    SetPlain(*plug, Cirrane::kAzimuth, 31.0);
                const int n = std::min(c.calls, total - at);
                const Channels piece = player.host.ProcessDouble({{in.begin() + at, in.begin() + at + n}}, 2);
                for (int ear = 0; ear < 2; ++ear)
                    out[ear].insert(out[ear].end(), piece[ear].begin(), piece[ear].end());
            }
            outs[moved] = out;
            if (moved)
            {
                size_t first = out[0].size();
                for (int ear = 0; ear < 2; ++ear)
                    for (size_t i = 0; i < out[ear].size(); ++i)
                        if (std::fabs(out[ear][i] - outs[0][ear][i]) > 1e-9)
                        {
                            first = std::min(first, i);
                            break;
                        }
                EXPECT_LE(first, static_cast<size_t>(c.changeAt + 1024 + plug->LatencyFrames()));
                EXPECT_GE(first + 1024, static_cast<size_t>(c.changeAt + plug->LatencyFrames()))
                    << "not before the change";
            }
        }
    }
}

// A 4 kHz tone orbiting once in 2 s: what the output holds more than 100 Hz
// from the tone stays 60 dB below it.
TEST(HighQuality, AnOrbitingToneHasNoArtefactsAwayFromIt)
{
    constexpr double kRate = 48000.0;
    constexpr int kCall = 512;
    constexpr int kSettle = 24576;
    constexpr int kAnalysed = 1 << 16;  // 1.37 s
    constexpr double kTone = 4000.0;
    auto plug = MakeCirrane(true, kHigh);
    PlayingHost player(*plug, kRate, kCall);
    Channels out(2);
    for (int at = 0; at < kSettle + kAnalysed; at += kCall)
    {
        // One turn in 2 s, as a host's automation sends it: a value per call.
        SetPlain(*plug, Cirrane::kAzimuth, std::fmod(180.0 * at / kRate + 180.0, 360.0) - 180.0);
        std::vector<double> tone(kCall);
        for (int i = 0; i < kCall; ++i)
            tone[i] = 0.25 * std::sin(2.0 * kPi * kTone * (at + i) / kRate);
        const Channels piece = player.host.ProcessDouble({tone}, 2);
        for (int ear = 0; ear < 2; ++ear)
            out[ear].insert(out[ear].end(), piece[ear].begin(), piece[ear].end());
    }
    for (int ear = 0; ear < 2; ++ear)
    {
        const std::vector<double> analysed(out[ear].begin() + kSettle, out[ear].begin() + kSettle + kAnalysed);
        EXPECT_LT(EnergyAwayFromToneDb(analysed, kRate, kTone, 100.0), -60.0) << "ear " << ear;
    }
}

// A state from before the Quality parameter (40 bytes: the four values and a
// fifth that was always 0) restores the Classic rendering with the equaliser
// off, and plays exactly what an instance set to Classic plays.
TEST(HighQuality, AnOldStateRestoresTheClassicSound)
{
    StateBuffer old;
    for (double v : {63.7, -21.3, 12.5, -4.2, 0.0})
        old.PutDouble(v);
    auto restored = MakeCirrane(true, kHigh);
    EXPECT_EQ(DispatchSteps(*restored).RestoreState(old), "");
    EXPECT_FALSE(restored->HighQuality());
    EXPECT_EQ(restored->ParamAt(Cirrane::kDiffuseEq)->Value(), 0.0);

    auto classic = MakeCirrane(true, kClassic);
    for (int i = 0; i < 4; ++i)
    {
        double v = 0.0;
        old.GetDouble(&v, 8 * i);
        SetPlain(*classic, i, v);
    }
    const std::vector<double> in = WhiteNoise(16 * 1024, 3, 0.5);
    PlayingHost a(*restored, 48000.0, 256);
    PlayingHost b(*classic, 48000.0, 256);
    const Channels got = a.host.ProcessInBlocks({in}, 2, 256);
    const Channels expected = b.host.ProcessInBlocks({in}, 2, 256);
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_EQ(MaxAbsDiff(got[ear], expected[ear]), 0.0);
}

// A switch of Quality while playing: the other rendering, its latency
// reported, a fade in from silence rather than a click.
TEST(HighQuality, SwitchingQualityRestartsAndReportsTheLatency)
{
    auto plug = MakeCirrane(true, kClassic);
    PlayingHost player(*plug, 48000.0, 256);
    const int classicLatency = plug->LatencyFrames();
    EXPECT_EQ(classicLatency, 2048);
    const std::vector<double> in = WhiteNoise(256, 8, 0.5);
    for (int i = 0; i < 20; ++i)
        player.host.ProcessDouble({in}, 2);
    SetPlain(*plug, Cirrane::kQuality, kHigh);
    EXPECT_TRUE(plug->HighQuality());
    EXPECT_GT(plug->LatencyFrames(), classicLatency);
    const Channels first = player.host.ProcessDouble({in}, 2);
    EXPECT_EQ(PeakAbs(first[0]), 0.0) << "the new rendering starts from silence";
    SetPlain(*plug, Cirrane::kQuality, kClassic);
    EXPECT_EQ(plug->LatencyFrames(), classicLatency);
}

// Time-aligned: a click comes out at exactly the reported latency plus the
// interaural part of the head model's delay (the delay to the head's centre
// is taken out), on both paths, at any width. Onsets as the aligned set
// places them: the first crossing of a tenth of the peak, interpolated.
TEST(HighQuality, AClickArrivesAtTheReportedLatencyPlusTheInterauralDelay)
{
    const struct
    {
        double rate;
        int calls;
        Direction direction;
        double width;
    } cases[] = {{44100.0, 1024, {0, 0}, 1.0},
                 {48000.0, 64, {90, 0}, 1.0},
                 {48000.0, 1024, {-90, 0}, 90.0},
                 {96000.0, 256, {45, 20}, 40.0},
                 {48000.0, 2048, {-120, -30}, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, calls of " << c.calls << ", Azimuth " << c.direction.azimuth
                                        << ", width " << c.width);
        auto plug = MakeCirrane(true, kHigh);
        PlayingHost player(*plug, c.rate, c.calls);
        const Channels out = ClickResponse(*plug, player.host, c.direction, c.width);
        const EarDelays delays = ComputeEarDelays(-c.direction.azimuth, -c.direction.elevation, c.width);
        const double interaural[2] = {delays.t0 - delays.centre, delays.t1 - delays.centre};
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_NEAR(InterpolatedOnset(out[ear], 0.1), plug->LatencyFrames() + interaural[ear] * c.rate, 0.5)
                << "ear " << ear;
    }
}
