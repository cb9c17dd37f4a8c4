#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/plugin/SecureRestarter.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"

// A transport start in the middle of sound fades the input in over the same
// number of frames whatever the host's call lengths, without a click.
namespace
{
using Channels = std::vector<std::vector<double>>;

constexpr double kRate = 44100.0;
constexpr size_t kStartAt = 8192;  // a boundary of calls of 64 and of 4096
constexpr size_t kFrames = 6 * 4096;

// A 1 kHz sine at 0.8, at its crest at kStartAt.
std::vector<double> LoudSine()
{
    std::vector<double> x(kFrames);
    for (size_t t = 0; t < kFrames; ++t)
        x[t] = 0.8 * std::cos(2.0 * 3.141592653589793 * 1000.0 * (static_cast<double>(t) - kStartAt) / kRate);
    return x;
}

// Both ears from input frame 0 on, the latency taken off. The transport
// stops for the input before kStartAt unless playingBefore, and plays from there.
Channels Render(const std::vector<double>& in, int call, bool playingBefore)
{
    auto plug = MakeCirrane();
    SetPlain(*plug, 0, 40.0);
    PlayingHost player(*plug, kRate, call);
    player.transport.playing = playingBefore;
    const std::vector<double> before(in.begin(), in.begin() + kStartAt);
    const std::vector<double> after(in.begin() + kStartAt, in.end());
    Channels out = player.host.ProcessInBlocks({before}, 2, call);
    player.transport.playing = true;
    const Channels rest = player.host.ProcessInBlocks({after}, 2, call);
    const size_t latency = static_cast<size_t>(plug->LatencyFrames());
    for (size_t ch = 0; ch < 2; ++ch)
    {
        out[ch].insert(out[ch].end(), rest[ch].begin(), rest[ch].end());
        out[ch].erase(out[ch].begin(), out[ch].begin() + static_cast<std::ptrdiff_t>(latency));
    }
    return out;
}

// The largest step from one sample to the next in [from, to).
double LargestStep(const std::vector<double>& x, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t t = from; t + 1 < to; ++t)
        step = std::max(step, std::fabs(x[t + 1] - x[t]));
    return step;
}
}

// Against the same sine cut in abruptly at kStartAt (silence before it, the
// transport playing since long before, so that its fade-in has passed): the
// faded start differs from it over the fade's block and the next, where the
// responses' tails reach, and from then on not at all. With calls of 64
// frames and of 4096 the faded start is the same sample for sample, and its
// steps from sample to sample are no larger than the sine's own, as the
// abrupt start's are.
TEST(RestartFade, LastsTheSameFramesWhateverTheCallLengthAndDoesNotClick)
{
    const std::vector<double> sine = LoudSine();
    std::vector<double> cutIn = sine;
    std::fill(cutIn.begin(), cutIn.begin() + kStartAt, 0.0);
    // The fade lies in the first 1024-frame block after the start; with
    // responses one block long at 44.1 kHz, it reaches the output of that
    // block and the next, and no later one.
    static_assert(SecureRestarter::kFadeFrames <= 1024);
    const size_t settled = kStartAt + 2 * 1024;

    Channels faded[2];
    const int calls[2] = {64, 4096};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(calls[i]);
        faded[i] = Render(sine, calls[i], false);
        const Channels abrupt = Render(cutIn, calls[i], true);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const std::vector<double>& f = faded[i][ch];
            const std::vector<double>& a = abrupt[ch];
            const double peak = PeakAbs(a);
            ASSERT_GT(peak, 0.1);
            EXPECT_EQ(PeakAbs(std::vector<double>(f.begin(), f.begin() + kStartAt)), 0.0) << "silent while stopped";
            EXPECT_GT(std::fabs(f[kStartAt + 300] - a[kStartAt + 300]), 1e-3 * peak) << "faded";
            EXPECT_LT(MaxAbsDiff(f, a, settled), 1e-12 * peak) << "the fade is over after its block";

            const double ownStep = LargestStep(a, settled, a.size());
            // The faded start's onset overshoots the sine's own steps by 0.4%, the abrupt one by 300% or more.
            EXPECT_LE(LargestStep(f, kStartAt - 1, settled), 1.05 * ownStep) << "no click at the start";
            EXPECT_GT(LargestStep(a, kStartAt - 1, settled), 2.0 * ownStep) << "the abrupt start clicks";
        }
    }
    for (size_t ch = 0; ch < 2; ++ch)
        EXPECT_LT(MaxAbsDiff(faded[0][ch], faded[1][ch]), 1e-9) << "ear " << ch;
}
