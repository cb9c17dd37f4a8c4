// The driver over the real plug-in, as a host runs it: bypass switching,
// non-finite input and call lengths that change from run to run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "description/CirraneDescription.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"

namespace
{
using Channels = std::vector<std::vector<float>>;
constexpr double kPi = 3.14159265358979323846;

// One instance on a playing transport, mono in, prepared for maxBlock, in
// the Classic rendering (which passes the input through undirected, doubled,
// when it has no HRTF set).
struct Rig
{
    Rig(double rate, int maxBlock, bool withHrtf = true)
    {
        PlatformContext platform;
        if (withHrtf)
            platform.resourceSearchPath = CIRRANE_RESOURCE_DIR;
        plug = CreateCirrane(platform);
        driver = std::make_unique<IEffectDriver>(*plug, ApiKind::kStandalone);
        driver->SetParameter(CirraneParam::kQuality, 0.0);
        driver->SetTransport(&transport);
        driver->Prepare(rate, maxBlock, 1, 2);
    }

    // The whole input in runs cycling through `runs`; bypassed(first frame of a run).
    Channels Render(const std::vector<float>& in, const std::vector<int>& runs,
                    const std::function<bool(size_t)>& bypassed = {})
    {
        Channels out(2, std::vector<float>(in.size(), 0.0f));
        size_t k = 0;
        for (size_t s = 0; s < in.size(); ++k)
        {
            const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(runs[k % runs.size()]), in.size() - s));
            const float* ins[] = {in.data() + s};
            float* outs[] = {out[0].data() + s, out[1].data() + s};
            driver->Process(ins, outs, n, bypassed && bypassed(s));
            s += static_cast<size_t>(n);
        }
        return out;
    }

    std::unique_ptr<IEffectBase> plug;
    TestTransport transport;
    std::unique_ptr<IEffectDriver> driver;  // declared last: goes first
};

double LargestStep(const std::vector<float>& x)
{
    double step = 0.0;
    for (size_t t = 1; t < x.size(); ++t)
        step = std::max(step, std::fabs(static_cast<double>(x[t]) - x[t - 1]));
    return step;
}

bool AllFinite(const Channels& out)
{
    for (const auto& channel : out)
        for (float v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}
}

// A sine with a silent stretch, bypass switched on and off while it plays. The
// engine runs underneath bypass and the delay line is fed every block, so:
// bypassed (once faded) the output is the input exactly the reported latency
// late; processing again (once faded) it is what an instance never bypassed
// gives; a switch is no step larger than the signals' own; and nothing from
// before a switch (the stale ring of an earlier bypassed stretch) comes back.
TEST(IEffectDriver, BypassCrossfadesBetweenTheRunningEngineAndTheExactlyDelayedInput)
{
    constexpr double kRate = 48000.0;
    constexpr int kRun = 256;
    constexpr size_t kFrames = 150000;
    // Silent from 80000 to 110000, with 10 ms edges.
    std::vector<float> in(kFrames);
    for (size_t t = 0; t < kFrames; ++t)
    {
        const double edge = 480.0;
        const double d = t < 80000 ? 80000.0 - t : t >= 110000 ? t - 110000.0 + 1 : 0.0;
        const double envelope = t >= 80000 && t < 110000 ? 0.0 : std::min(1.0, d / edge);
        in[t] = static_cast<float>(0.5 * envelope * std::sin(2.0 * kPi * 440.0 * static_cast<double>(t) / kRate));
    }
    struct Stretch
    {
        size_t begin, end;
    };
    // Bypassed stretches (multiples of the run); the second starts while the
    // delayed input is silent.
    const Stretch bypass[] = {{32768, 65536}, {98304, 122880}};
    auto bypassedAt = [&](size_t s) {
        for (const Stretch& b : bypass)
            if (s >= b.begin && s < b.end)
                return true;
        return false;
    };

    Rig reference(kRate, kRun);
    const Channels processed = reference.Render(in, {kRun});
    Rig rig(kRate, kRun);
    const Channels out = rig.Render(in, {kRun}, bypassedAt);
    const int latency = rig.driver->LatencyFrames();
    ASSERT_EQ(latency, 2048);
    ASSERT_TRUE(AllFinite(out));

    const size_t fade = IEffectBase::kBypassFadeFrames;
    for (int c = 0; c < 2; ++c)
    {
        const double ownStep = std::max(LargestStep(processed[static_cast<size_t>(c)]), LargestStep(in));
        EXPECT_LE(LargestStep(out[static_cast<size_t>(c)]), 1.5 * ownStep) << c;
        size_t t = 0;
        for (const Stretch& b : bypass)
        {
            for (; t < b.begin; ++t)
                ASSERT_EQ(out[c][t], processed[c][t]) << "processing at " << t;
            for (t = b.begin + fade; t < b.end; ++t)
                ASSERT_EQ(out[c][t], in[t - static_cast<size_t>(latency)]) << "bypassed at " << t;
            t = b.end + fade;
        }
        for (; t < kFrames; ++t)
            ASSERT_EQ(out[c][t], processed[c][t]) << "processing at " << t;
    }
    // The second stretch begins while the delayed input is silent: exactly silent.
    EXPECT_EQ(out[0][98304 + fade], 0.0f);
}

// One NaN, infinities and a burst of 1e30: the output stays finite, and once
// the burst has gone through the plug-in's memory it is what zeros in their
// place give. (NaN and infinities are silenced on the way in; the finite
// burst goes through, and the rounding it leaves in the transforms goes with it.)
TEST(IEffectDriver, NonFiniteInputIsSilenceAndAHugeBurstPassesOff)
{
    constexpr double kRate = 48000.0;
    std::vector<float> clean = WhiteNoise<float>(40000, 21, 0.3);
    const size_t burstBegin = 10000, burstEnd = 10400;
    for (size_t t = burstBegin; t < burstEnd; ++t)
        clean[t] = 0.0f;
    std::vector<float> bad = clean;
    bad[burstBegin] = std::numeric_limits<float>::quiet_NaN();
    bad[burstBegin + 100] = std::numeric_limits<float>::infinity();
    bad[burstBegin + 200] = -std::numeric_limits<float>::infinity();
    for (size_t t = burstBegin + 300; t < burstEnd; ++t)
        bad[t] = (t % 2 ? 1e30f : -1e30f);

    for (int run : {256, 1024})
    {
        SCOPED_TRACE(run);
        Rig a(kRate, run), b(kRate, run);
        const Channels withBurst = a.Render(bad, {run});
        const Channels withZeros = b.Render(clean, {run});
        EXPECT_TRUE(AllFinite(withBurst));
        // The burst's 1024-frame block, then the latency and the three blocks
        // the convolvers and their crossfade hold at this rate.
        const size_t from = (burstEnd + 1023) / 1024 * 1024 + static_cast<size_t>(a.driver->LatencyFrames()) + 3 * 1024;
        for (int c = 0; c < 2; ++c)
            for (size_t t = from; t < bad.size(); ++t)
                ASSERT_EQ(withBurst[c][t], withZeros[c][t]) << c << " " << t;
    }
}

// Host runs of changing lengths on both sides of 1024, at either largest
// block: an impulse comes out exactly the reported latency late (without an
// HRTF set the plug-in passes the input undirected, doubled), and no change of
// length leaves a seam.
TEST(IEffectDriver, MixedRunLengthsKeepTheReportedLatencyWithoutSeams)
{
    constexpr double kRate = 44100.0;
    // The first run as long as the even ones, so every impulse lies past the restart fade.
    const std::vector<size_t> impulses = {5000, 9001, 14999, 20480};
    std::vector<float> in(30000, 0.0f);
    for (size_t at : impulses)
        in[at] = 1.0f;
    const std::vector<float> noise = WhiteNoise<float>(30000, 5, 0.3);

    for (int maxBlock : {1023, 2048})
    {
        SCOPED_TRACE(maxBlock);
        const std::vector<int> runs = {maxBlock, 700, 1500, 300, 1024, 2048, 1023, 1025, 64};
        Rig rig(kRate, maxBlock, false);
        const Channels out = rig.Render(in, runs);
        const size_t latency = static_cast<size_t>(rig.driver->LatencyFrames());
        for (size_t at : impulses)
            for (int c = 0; c < 2; ++c)
            {
                const auto begin = out[c].begin() + static_cast<std::ptrdiff_t>(at);
                const auto peak =
                    std::max_element(begin, begin + 4096, [](float x, float y) { return std::fabs(x) < std::fabs(y); });
                EXPECT_EQ(static_cast<size_t>(peak - out[c].begin()), at + latency) << at;
                EXPECT_NEAR(*peak, 2.0f, 2e-3f) << at;
            }

        // Undirected, the output is the same as in equal runs, sample for sample.
        Rig dryMixed(kRate, maxBlock, false), dryEven(kRate, maxBlock, false);
        const Channels dryA = dryMixed.Render(noise, runs);
        const Channels dryB = dryEven.Render(noise, {maxBlock});
        for (int c = 0; c < 2; ++c)
            for (size_t t = 0; t < noise.size(); ++t)
                ASSERT_EQ(dryA[c][t], dryB[c][t]) << c << " " << t;

        // Directed, no switch of run length is a step larger than the signal's own.
        Rig mixed(kRate, maxBlock), even(kRate, maxBlock);
        const Channels a = mixed.Render(noise, runs);
        const Channels b = even.Render(noise, {maxBlock});
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_LE(LargestStep(a[c]), 1.5 * LargestStep(b[c])) << c;
            // Pieces no longer than 1023 all take the fixed-block path: the same
            // output whatever the host's run lengths.
            if (maxBlock < 1024)
            {
                for (size_t t = 0; t < noise.size(); ++t)
                    ASSERT_EQ(a[c][t], b[c][t]) << c << " " << t;
            }
        }
    }
}

// What every adapter and tool asks before it runs an instance, through the
// driver or through the base alone (no cast to the plug-in class): the rate
// is named first, then missing data.
TEST(IEffectDriver, RefusalsNameAnUnsupportedRateThenMissingData)
{
    using Kind = IEffectBase::Refusal::Kind;
    const char* const noData = "no HRTF data folder was found (a folder holding dummy.txt)";
    const struct
    {
        bool withHrtf;
        double rate;
        Kind kind;
        std::string reason;
    } cases[] = {
        {true, 8000.0, Kind::kNone, ""},
        {true, 44100.0, Kind::kNone, ""},
        {true, 384000.0, Kind::kNone, ""},
        {true, 7999.0, Kind::kSampleRate, "cannot run at 7999 Hz; it renders 8000 to 384000 Hz"},
        {true, 384001.0, Kind::kSampleRate, "cannot run at 384001 Hz; it renders 8000 to 384000 Hz"},
        {true, 0.0, Kind::kSampleRate, "cannot run at 0 Hz; it renders 8000 to 384000 Hz"},
        {true, -48000.0, Kind::kSampleRate, "cannot run at -48000 Hz; it renders 8000 to 384000 Hz"},
        {true, std::numeric_limits<double>::infinity(), Kind::kSampleRate,
         "cannot run at inf Hz; it renders 8000 to 384000 Hz"},
        {true, std::numeric_limits<double>::quiet_NaN(), Kind::kSampleRate,
         "cannot run at nan Hz; it renders 8000 to 384000 Hz"},
        {false, 48000.0, Kind::kMissingData, noData},
        {false, 1.0, Kind::kSampleRate, "cannot run at 1 Hz; it renders 8000 to 384000 Hz"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + (c.withHrtf ? " with" : " without") + " its data");
        PlatformContext platform;
        platform.resourceSearchPath = c.withHrtf ? CIRRANE_RESOURCE_DIR : "/nonexistent/cirrane-data";
        const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
        const IEffectDriver driver(*plug, ApiKind::kStandalone);
        for (const IEffectBase::Refusal& refusal : {driver.RefusalAt(c.rate), plug->RefusalAt(c.rate)})
        {
            EXPECT_EQ(refusal.kind, c.kind);
            EXPECT_EQ(refusal.reason, c.reason);
            EXPECT_EQ(static_cast<bool>(refusal), c.kind != Kind::kNone);
        }
    }
}
