// What every host must get from the plug-in, checked once for each host
// harness: latency as reported, bypass, transport edges, direction, state,
// a chosen HRTF file, allocation-free calls, and the same output for the same
// automation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <map>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "engine/hrtf/HrtfFileSet.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/SecureRestarter.h"
#include "framework/IEffectBase.h"
#include "tests/conformance/HostHarness.h"
#include "tests/host/lv2/OtherHrtfSets.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"

namespace
{
// The engine's own block; its latency on the direct path, doubled on the short-block path.
constexpr int kEngineBlock = 1024;
constexpr int kBypassFade = 1024;  // frames of the bypass crossfade
// Quality: the first versions' rendering, whose latencies the checks below
// know, and the new one, which reports its own.
constexpr double kClassic = 0.0, kHigh = 1.0;

const char* QualityName(double quality)
{
    return quality == kClassic ? "Classic" : "High";
}

// Channel c's noise has the seed seed + c.
Signal NoiseSignal(int channels, int length, uint32_t seed, double amplitude = 0.5)
{
    Signal s;
    for (int c = 0; c < channels; ++c)
        s.push_back(WhiteNoise<float>(length, seed + static_cast<uint32_t>(c), amplitude));
    return s;
}

Signal Slice(const Signal& s, size_t from, size_t to)
{
    Signal out;
    for (const auto& c : s)
        out.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(from), c.begin() + static_cast<std::ptrdiff_t>(to));
    return out;
}

void Append(Signal& to, const Signal& more)
{
    to.resize(more.size());
    for (size_t c = 0; c < more.size(); ++c)
        to[c].insert(to[c].end(), more[c].begin(), more[c].end());
}

std::vector<int> RandomCalls(int longest, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> calls(997);
    for (int& n : calls)
        n = std::uniform_int_distribution<int>(1, longest)(rng);
    return calls;
}

// The reference the engine tests measure against direct convolution: an
// in-process instance at the quality driven in host blocks of one engine
// block, whose latency (which it reports in latency) is that block at
// Classic. Both ears, as doubles.
std::vector<std::vector<double>> DirectRender(const Signal& in, double rate, double quality, int& latency)
{
    PlatformContext platform;
    platform.resourceSearchPath = ResourceFolder();
    const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    TestTransport transport;
    TestHost host(*plug, rate, kEngineBlock);
    host.AttachTransport(&transport);
    host.Driver().SetParameter(static_cast<int>(HostParam::kQuality), quality);
    std::vector<std::vector<double>> input;
    for (const auto& channel : in)
        input.emplace_back(channel.begin(), channel.end());
    latency = plug->LatencyFrames();
    if (quality == kClassic)
    {
        EXPECT_EQ(latency, kEngineBlock);
    }
    return host.ProcessInBlocks(input, 2, kEngineBlock);
}

const char* LayoutName(int inputs)
{
    return inputs == 1 ? "mono" : "stereo";
}

// A folder of the test's own in the system's temporary folder, removed with
// what it holds; empty when it cannot be made.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cirrane-conformance-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            mPath = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

class HostConformance : public testing::TestWithParam<HostRow>
{
protected:
    std::unique_ptr<HostHarness> Create(double rate, int inputs, std::vector<int> calls)
    {
        return GetParam().create(HarnessConfig{rate, inputs, std::move(calls)});
    }
    // At Classic: the engine block on the direct path, twice it when the host
    // prepares the plug-in for pieces shorter than a block.
    int ExpectedLatency(const std::vector<int>& calls)
    {
        const int piece = GetParam().preparedPiece(*std::max_element(calls.begin(), calls.end()));
        return piece < kEngineBlock ? 2 * kEngineBlock : kEngineBlock;
    }
    // A call length at which this host and the renderer take the same path
    // (both the short-block one or both the direct one), so that they report
    // the same latency and hear every change in the same block.
    int CallAlongsideTheRenderer()
    {
        const HostRow renderer = CliRow();
        for (int call : {256, kEngineBlock})
            if ((GetParam().preparedPiece(call) < kEngineBlock) == (renderer.preparedPiece(call) < kEngineBlock))
                return call;
        ADD_FAILURE() << "no call length on the renderer's path";
        return kEngineBlock;
    }
    // A fixed call length, or random ones where the host's calls can vary.
    std::vector<int> Calls(int fixed, int randomLongest = 0)
    {
        if (randomLongest > 0 && GetParam().variableCalls)
            return RandomCalls(std::min(randomLongest, GetParam().maxCall), 1234);
        return {std::min(fixed, GetParam().maxCall)};
    }
};

// ---- Latency ------------------------------------------------------------------

struct CallPattern
{
    const char* name;
    int fixed;    // 0: random lengths
    int longest;  // of the random lengths
};

// Clicks come out after exactly the reported latency whatever the host's
// call lengths, at either quality: the output is the reference's at that
// quality, later by the reported latency less the reference's own (within
// 1e-5), its peak exactly that much later. At Classic the first click's
// onset (above -80 dB; before it the engine leaves a ripple near -110 dB)
// comes after the latency plus under 5 ms of flight time to the ears, and the
// reported latency is the engine block on the direct path and twice it when
// the host's pieces are shorter than a block. High's output is time-aligned:
// the first click arrives (within 20 dB of its peak) within 1 ms of the
// latency. Call patterns that report the same latency give the same output
// within 1e-6. High is checked at one rate.
TEST_P(HostConformance, MeasuredLatencyEqualsTheReportedLatencyAtEveryCallLength)
{
    const CallPattern patterns[] = {{"1", 1, 0},       {"64", 64, 0},     {"256", 256, 0},   {"300", 300, 0},
                                    {"1000", 1000, 0}, {"1024", 1024, 0}, {"4096", 4096, 0}, {"random", 0, 1024}};
    // A softer click right after the start fade, the measured one well past it.
    constexpr int kEarly = 3000, kAt = 12000;
    const std::pair<double, double> settings[] = {{kClassic, 44100.0}, {kClassic, 48000.0}, {kHigh, 48000.0}};
    for (const auto& [quality, rate] : settings)
    {
        for (int inputs : {1, 2})
        {
            Signal in(static_cast<size_t>(inputs), Impulse<float>(kAt + 1 + 4 * kEngineBlock + 4096, kAt));
            for (auto& channel : in)
                channel[kEarly] = 0.5f;
            int referenceLatency = 0;
            const auto reference = DirectRender(in, rate, quality, referenceLatency);
            std::map<int, Signal> firstAtLatency;
            for (const CallPattern& pattern : patterns)
            {
                SCOPED_TRACE(testing::Message() << QualityName(quality) << ", " << rate << " Hz, " << LayoutName(inputs)
                                                << ", calls " << pattern.name);
                if (pattern.fixed > GetParam().maxCall || (pattern.fixed == 0 && !GetParam().variableCalls))
                    continue;  // calls this host never makes
                const std::vector<int> calls = pattern.fixed > 0 ? std::vector<int>{pattern.fixed}
                                                                 : RandomCalls(pattern.longest, 1234);
                const auto host = Create(rate, inputs, calls);
                host->SetParameter(HostParam::kQuality, quality);
                const Signal out = host->Process(in);
                const int latency = host->ReportedLatency();
                if (quality == kClassic)
                {
                    EXPECT_EQ(latency, ExpectedLatency(calls));
                }
                const size_t flight = static_cast<size_t>(std::ceil(0.005 * rate));
                const size_t alignment = static_cast<size_t>(std::ceil(0.001 * rate));
                for (size_t c = 0; c < 2; ++c)
                {
                    SCOPED_TRACE(testing::Message() << "channel " << c);
                    const std::vector<float> ref(reference[c].begin(), reference[c].end());
                    EXPECT_EQ(PeakIndex(out[c]) - PeakIndex(ref), latency - referenceLatency);
                    EXPECT_LE(MaxShiftedDiff(out[c], reference[c], latency - referenceLatency), 1e-5);
                    const size_t at = static_cast<size_t>(kEarly) + static_cast<size_t>(latency);
                    if (quality == kClassic)
                    {
                        const size_t onset = FirstAbove(out[c], 1e-4f);
                        EXPECT_GE(onset, at);
                        EXPECT_LT(onset, at + flight);
                    }
                    else
                    {
                        // Time-aligned: the click behind the head (Azimuth 0, both ears alike)
                        // arrives at the latency, its band-limited responses ringing a little before.
                        const std::vector<float> early(out[c].begin(), out[c].begin() + kAt);
                        const size_t arrival = FirstAbove(early, static_cast<float>(0.1 * PeakAbs(early)));
                        EXPECT_LE(arrival, at + alignment);
                        EXPECT_GE(arrival + alignment, at);
                    }
                }
                auto [first, added] = firstAtLatency.emplace(latency, out);
                for (size_t c = 0; c < 2 && !added; ++c)
                    EXPECT_LE(MaxAbsDiffSameLength(out[c], first->second[c]), 1e-6) << "channel " << c;
            }
        }
    }
}

// ---- Bypass -------------------------------------------------------------------

// Bypassed from the first call, at either quality: silence for the reported
// latency (at Classic the first versions'), then the input (input 0 on both
// outputs of the mono layout) exactly, bit for bit.
TEST_P(HostConformance, BypassedFromTheStartIsTheInputDelayedByExactlyTheLatency)
{
    struct Case
    {
        double quality;
        double rate;
        int inputs;
        std::vector<int> calls;
    };
    std::vector<Case> cases;
    for (double quality : {kClassic, kHigh})
        for (double rate : {48000.0, 96000.0})
            for (int inputs : {1, 2})
                for (const std::vector<int>& calls : {Calls(256), Calls(256, 1024)})
                    cases.push_back({quality, rate, inputs, calls});
    for (const auto& [quality, rate, inputs, calls] : cases)
    {
        SCOPED_TRACE(testing::Message() << QualityName(quality) << ", " << rate << " Hz, " << LayoutName(inputs) << ", "
                                        << calls.size() << " call lengths from " << calls.front());
        const auto host = Create(rate, inputs, calls);
        host->SetParameter(HostParam::kQuality, quality);
        host->SetBypass(true);
        const Signal in = NoiseSignal(inputs, 8192, 11, 1.0);
        const Signal out = host->Process(in);
        const size_t delay = static_cast<size_t>(host->ReportedLatency());
        if (quality == kClassic)
        {
            EXPECT_EQ(delay, static_cast<size_t>(ExpectedLatency(calls)));
        }
        for (size_t c = 0; c < 2; ++c)
        {
            const std::vector<float>& source = in[std::min(c, in.size() - 1)];
            for (size_t i = 0; i < delay; ++i)
                ASSERT_EQ(out[c][i], 0.0f) << c << " " << i;
            for (size_t i = delay; i < out[c].size(); ++i)
                ASSERT_EQ(out[c][i], source[i - delay]) << c << " " << i;
        }
    }
}

// Switched at a call boundary, the output crossfades linearly from the
// processed signal (as an instance never bypassed renders it) to the delayed
// input over exactly 1024 frames, one step a frame, and back the same way:
// before the switch it is the processed signal bit for bit, from the fade's
// last frame on the delayed input bit for bit, in the fade within 1e-6 of
// the mix, and after the fade back the processed signal again.
TEST_P(HostConformance, ABypassSwitchCrossfadesOver1024FramesAndBack)
{
    constexpr int kCall = 256;
    constexpr size_t kOn = kCall * 24, kOff = kCall * 48, kLength = kCall * 80;
    for (int inputs : {1, 2})
    {
        SCOPED_TRACE(LayoutName(inputs));
        const Signal in = NoiseSignal(inputs, kLength, 21);
        const auto plain = Create(48000.0, inputs, {kCall});
        const auto switched = Create(48000.0, inputs, {kCall});
        for (HostHarness* host : {plain.get(), switched.get()})
            host->SetParameter(HostParam::kAzimuth, 40.0);
        const Signal processed = plain->Process(in);
        Signal out = switched->Process(Slice(in, 0, kOn));
        switched->SetBypass(true);
        Append(out, switched->Process(Slice(in, kOn, kOff)));
        switched->SetBypass(false);
        Append(out, switched->Process(Slice(in, kOff, kLength)));
        const size_t delay = static_cast<size_t>(switched->ReportedLatency());
        for (size_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            const std::vector<float>& source = in[std::min(c, in.size() - 1)];
            const std::vector<float>& p = processed[c];
            const std::vector<float>& o = out[c];
            ASSERT_GT(MaxAbsDiffSameLength(p, std::vector<float>(o.size(), 0.0f)), 0.01);
            for (size_t t = 0; t < kOn; ++t)
                ASSERT_EQ(o[t], p[t]) << t;
            for (size_t t = kOn; t < kOff; ++t)
            {
                const double fade = std::min<double>(static_cast<double>(t - kOn + 1), kBypassFade) / kBypassFade;
                const double delayed = source[t - delay];
                if (fade == 1.0)
                    ASSERT_EQ(o[t], source[t - delay]) << t;
                else
                    ASSERT_NEAR(o[t], p[t] + (delayed - p[t]) * fade, 1e-6) << t;
            }
            // The fade is 1024 frames long: its second-last frame is not yet all input.
            EXPECT_NE(o[kOn + kBypassFade - 2], source[kOn + kBypassFade - 2 - delay]);
            for (size_t t = kOff; t < kLength; ++t)
            {
                const double fade =
                    std::max<double>(kBypassFade - static_cast<double>(t - kOff + 1), 0.0) / kBypassFade;
                const double delayed = source[t - delay];
                if (fade == 0.0)
                    ASSERT_EQ(o[t], p[t]) << t;
                else
                    ASSERT_NEAR(o[t], p[t] + (delayed - p[t]) * fade, 1e-6) << t;
            }
        }
    }
}

// ---- Transport ----------------------------------------------------------------

// Stopped from the start it is silent, bit for bit; when the transport starts
// it fades in from silence: after the latency, its first 64 frames carry less
// than a quarter of the energy of 64 frames at full level.
TEST_P(HostConformance, SilentWhileTheTransportIsStoppedAndFadesInWhenItStarts)
{
    if (!GetParam().create(HarnessConfig{44100.0, 2, {256}})->HasTransport())
        GTEST_SKIP() << "this host has no transport: it always plays";
    const auto host = Create(44100.0, 2, {256});
    const Signal noise = NoiseSignal(2, 16384, 7);
    host->SetPlaying(false);
    const Signal stopped = host->Process(noise);
    EXPECT_EQ(PeakAbs(stopped[0]), 0.0);
    EXPECT_EQ(PeakAbs(stopped[1]), 0.0);
    host->SetPlaying(true);
    const Signal playing = host->Process(noise);
    const size_t latency = static_cast<size_t>(host->ReportedLatency());
    auto energy = [&](size_t from, size_t n) {
        double sum = 0.0;
        for (size_t i = from; i < from + n; ++i)
            sum += double(playing[0][i]) * playing[0][i] + double(playing[1][i]) * playing[1][i];
        return sum;
    };
    EXPECT_GT(energy(latency + 4096, 256), 0.0);
    EXPECT_LT(energy(latency, 64), 0.25 * energy(latency + 4096, 64) + 1e-12);
}

// With a steady input, at either quality: never told and told it plays
// render the same; a stop at a call boundary fades that call out (a falling
// Hann half over the call) after the same output bit for bit, then silence
// until the restart's output comes out a latency later (at High, where a
// fresh instance's begins, its responses ringing a little before the
// latency), which fades in as a fresh instance does from its first call
// (within 1e-4 for 4000 frames).
TEST_P(HostConformance, TransportStopAndStartEdges)
{
    constexpr int kCall = 256;
    constexpr size_t kFrames = 40000, kStopAt = kCall * 33, kStartAt = kCall * 80;
    if (!GetParam().create(HarnessConfig{48000.0, 1, {kCall}})->HasTransport())
        GTEST_SKIP() << "this host has no transport: it always plays";
    for (const double quality : {kClassic, kHigh})
    {
        SCOPED_TRACE(QualityName(quality));
        auto create = [&] {
            auto host = Create(48000.0, 1, {kCall});
            host->SetParameter(HostParam::kQuality, quality);
            return host;
        };
        const Signal dc(1, std::vector<float>(kFrames, 0.5f));
        const Signal neverTold = create()->Process(dc);
        const auto told = create();
        told->SetPlaying(true);
        EXPECT_EQ(MaxAbsDiffSameLength(told->Process(dc)[0], neverTold[0]), 0.0);
        EXPECT_GT(std::fabs(neverTold[0][20000]), 0.01);

        const auto host = create();
        host->SetPlaying(true);
        Signal out = host->Process(Slice(dc, 0, kStopAt));
        host->SetPlaying(false);
        Append(out, host->Process(Slice(dc, kStopAt, kStartAt)));
        host->SetPlaying(true);
        Append(out, host->Process(Slice(dc, kStartAt, kFrames)));
        const std::vector<float>& o = out[0];
        const std::vector<float>& n = neverTold[0];
        // Where a fresh instance's output begins: at the latency, or (High's
        // band-limited responses ringing before it) a little earlier.
        const size_t begins = std::min(static_cast<size_t>(host->ReportedLatency()), FirstAbove(n, 0.0f));
        for (size_t t = 0; t < kStopAt; ++t)
            ASSERT_EQ(o[t], n[t]) << t;
        for (size_t t = kStopAt; t < kStopAt + kCall; ++t)
        {
            const double w = 0.5 * (1.0 + std::cos(M_PI * static_cast<double>(t - kStopAt + 1) / kCall));
            ASSERT_NEAR(o[t], n[t] * w, 1e-5) << t;
        }
        for (size_t t = kStopAt + kCall; t < kStartAt + begins; ++t)
            ASSERT_EQ(o[t], 0.0f) << "silent after the stop's call, frame " << t;
        for (size_t i = 0; i < 4000; ++i)
            ASSERT_NEAR(o[kStartAt + begins + i], n[begins + i], 1e-4) << i;
        EXPECT_EQ(out[1].size(), kFrames);
    }
}

// ---- Direction ----------------------------------------------------------------

// A click from Azimuth +90 reaches the right ear first and more than twice as loud.
TEST_P(HostConformance, AClickAtAzimuth90IsEarlierAndLouderOnTheRight)
{
    for (int inputs : {1, 2})
    {
        SCOPED_TRACE(LayoutName(inputs));
        const auto host = Create(48000.0, inputs, {512});
        host->SetParameter(HostParam::kAzimuth, 90.0);
        const Signal out = host->Process(Signal(static_cast<size_t>(inputs), Impulse<float>(12000, 3000)));
        EXPECT_LT(FirstAbove(out[1], 1e-6f), FirstAbove(out[0], 1e-6f));
        EXPECT_GT(PeakAbs(out[1]), 2.0 * PeakAbs(out[0]));
    }
}

// ---- State --------------------------------------------------------------------

// A second instance given the first one's saved state renders what the first
// renders (within 1e-6), and not what an instance at the defaults renders.
TEST_P(HostConformance, StateFromOneInstanceRestoresAnotherToTheSameOutput)
{
    for (int inputs : {1, 2})
    {
        SCOPED_TRACE(LayoutName(inputs));
        const auto first = Create(48000.0, inputs, Calls(333));
        first->SetParameter(HostParam::kAzimuth, -72.0);
        first->SetParameter(HostParam::kElevation, 45.0);
        first->SetParameter(HostParam::kWidth, 18.0);
        first->SetParameter(HostParam::kGain, -6.0);
        first->SetParameter(HostParam::kQuality, kClassic);
        first->SetParameter(HostParam::kDiffuseEq, 0.0);
        const std::vector<uint8_t> state = first->SaveState();
        ASSERT_FALSE(state.empty());
        const auto second = Create(48000.0, inputs, Calls(333));
        second->RestoreState(state);
        const auto defaults = Create(48000.0, inputs, Calls(333));
        const Signal noise = NoiseSignal(inputs, 20000, 5);
        const Signal a = first->Process(noise);
        const Signal b = second->Process(noise);
        const Signal d = defaults->Process(noise);
        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_GT(PeakAbs(a[c]), 0.01f) << c;
            EXPECT_LE(MaxAbsDiffSameLength(a[c], b[c]), 1e-6) << c;
            EXPECT_GT(MaxAbsDiffSameLength(a[c], d[c]), 1e-3) << c;
        }
    }
}

// ---- A chosen HRTF file --------------------------------------------------------

// A measured set the user chose, a SOFA file (the shipped set with its ears
// swapped), renders in every host as `cirrane render --hrtf FILE` renders it:
// within 1e-6 at a call length on the renderer's path, with the input silent
// over the restart fade-in (see HostsAgree below), and clearly otherwise
// (> 1e-3) than the same host on the shipped set. The state the host saves
// then carries the choice: a fresh instance given it renders the same within
// 1e-6.
TEST_P(HostConformance, AChosenHrtfFileRendersAsTheRendererRendersItAndTravelsInTheState)
{
    const TemporaryFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string sofa = folder.Path() + "/ear-swapped.sofa";
    std::string error;
    ASSERT_TRUE(WriteEarSwappedSofa(ResourceFolder(), sofa, error)) << error;
    // Converting the file takes up to a second under the sanitizers: held
    // here, it is converted once for the instances in this process, and the
    // hosts kept to the end hold each module's copy.
    const HrtfFileLoad held = AcquireHrtfFile(sofa);
    ASSERT_EQ(held.outcome, HrtfFileLoad::Outcome::kLoaded) << held.message;
    std::vector<std::unique_ptr<HostHarness>> kept;
    const int call = CallAlongsideTheRenderer();
    // To the front right and above: the swapped ears are heard at once.
    const auto aim = [](HostHarness& host) {
        host.SetParameter(HostParam::kAzimuth, 60.0);
        host.SetParameter(HostParam::kElevation, 20.0);
    };
    for (int inputs : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << LayoutName(inputs) << ", calls of " << call);
        Signal in = NoiseSignal(inputs, 16384, 41);
        for (auto& channel : in)
            std::fill(channel.begin(), channel.begin() + SecureRestarter::kFadeFrames, 0.0f);
        const auto renderer = CliRow().create(HarnessConfig{48000.0, inputs, {call}});
        renderer->ChooseHrtfFile(sofa);
        aim(*renderer);
        const Signal expected = renderer->Process(in);

        auto chosen = Create(48000.0, inputs, {call});
        chosen->ChooseHrtfFile(sofa);
        aim(*chosen);
        const Signal out = chosen->Process(in);
        EXPECT_EQ(chosen->ReportedLatency(), renderer->ReportedLatency());
        const auto shipped = Create(48000.0, inputs, {call});
        aim(*shipped);
        const Signal plain = shipped->Process(in);

        const auto restored = Create(48000.0, inputs, {call});
        restored->RestoreState(chosen->SaveState());
        const Signal again = restored->Process(in);
        for (size_t c = 0; c < 2; ++c)
        {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            EXPECT_GT(PeakAbs(out[c]), 0.01f);
            EXPECT_LE(MaxAbsDiffSameLength(out[c], expected[c]), 1e-6);
            EXPECT_GT(MaxAbsDiffSameLength(out[c], plain[c]), 1e-3);
            EXPECT_LE(MaxAbsDiffSameLength(again[c], out[c]), 1e-6);
        }
        kept.push_back(std::move(chosen));
    }
}

// ---- Allocations --------------------------------------------------------------

// Every heap allocation of the process counted, the module's too: from the
// first call on, the host's calls allocate nothing, whatever the host does
// between them (parameters, Quality switches that change the latency,
// bypass, a transport stop and restart).
TEST_P(HostConformance, CallsAllocateNothingFromTheFirstCall)
{
    if (!GetParam().noAllocationCount.empty())
        GTEST_SKIP() << GetParam().noAllocationCount;
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    for (int inputs : {1, 2})
    {
        SCOPED_TRACE(LayoutName(inputs));
        const int longest = std::min(GetParam().maxCall, 4096);
        AllocationCounter::Arm();
        const auto host = Create(48000.0, inputs, {longest});
        ASSERT_GT(AllocationCounter::Disarm(), 100) << "the counter does not see the module's allocations";
        std::mt19937 rng(99);
        const Signal in(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(longest), 0.25f));
        long allocations = 0;
        for (int k = 0; k < 300; ++k)
        {
            host->SetParameter(HostParam::kAzimuth, (k * 37) % 360 - 180);
            host->SetParameter(HostParam::kWidth, 1 + k % 89);
            host->SetParameter(HostParam::kQuality, (k / 75) % 2 == 0 ? kHigh : kClassic);
            host->SetParameter(HostParam::kDiffuseEq, (k / 40) % 2 == 0 ? 1.0 : 0.0);
            host->SetBypass(k % 50 >= 40);
            host->SetPlaying(k % 60 != 30);  // a stop, then the restart inside a call
            const size_t n = static_cast<size_t>(std::uniform_int_distribution<int>(1, longest)(rng));
            host->Process(Slice(in, 0, n), &allocations);
        }
        EXPECT_EQ(allocations, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostConformance, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<HostRow>& info) { return info.param.name; });

// ---- Across hosts -------------------------------------------------------------

// The same automation (parameter changes, a Quality switch among them, and a
// bypassed stretch at call boundaries) renders the same in every host: hosts that make calls of the
// same length and report the same latency agree within 1e-6, sample for
// sample. (The short-block path hears a change a block later than the direct
// one: other pairs differ by design.) The input is silent over the restart
// fade-in, which the hosts apply to its first frames and the renderer, which
// starts playback before the input, does not. Each row must be compared with
// another: the renderer in calls of 256 meets the LV2 host (both on the
// short-block path), in calls of 1024 the AAX host (both on the direct path).
TEST(HostsAgree, TheSameAutomationGivesTheSameOutputInEveryHost)
{
    constexpr int kBlock = 1024;
    struct Point
    {
        int block;
        int what;  // a HostParam, or -1: bypass on, -2: off
        double value;
    };
    const Point points[] = {{8, static_cast<int>(HostParam::kAzimuth), -90.0},
                            {12, static_cast<int>(HostParam::kWidth), 30.0},
                            {15, static_cast<int>(HostParam::kDiffuseEq), 0.0},
                            {18, static_cast<int>(HostParam::kGain), -12.0},
                            {24, -1, 0.0},
                            {30, -2, 0.0},
                            {36, static_cast<int>(HostParam::kElevation), 20.0},
                            {40, static_cast<int>(HostParam::kQuality), kClassic}};
    constexpr size_t kLength = kBlock * 44;
    Signal in = NoiseSignal(1, kLength, 31);
    std::fill(in[0].begin(), in[0].begin() + SecureRestarter::kFadeFrames, 0.0f);
    struct Render
    {
        std::string row;
        std::string name;
        int call;
        int latency;
        Signal out;
    };
    std::vector<Render> renders;
    for (const HostRow& row : AllRows())
        for (int call : {256, kBlock})
        {
            const auto host = row.create(HarnessConfig{44100.0, 1, {call}});
            Signal out;
            size_t done = 0;
            for (const Point& p : points)
            {
                const size_t at = static_cast<size_t>(p.block) * kBlock;
                Append(out, host->Process(Slice(in, done, at)));
                done = at;
                if (p.what >= 0)
                    host->SetParameter(static_cast<HostParam>(p.what), p.value);
                else
                    host->SetBypass(p.what == -1);
            }
            Append(out, host->Process(Slice(in, done, kLength)));
            renders.push_back(
                {row.name, row.name + " in calls of " + std::to_string(call), call, host->ReportedLatency(), out});
        }
    // Grouped by the calls and the reported latency; each row must meet another.
    std::map<std::pair<int, int>, std::vector<const Render*>> groups;
    for (const Render& r : renders)
    {
        EXPECT_GT(MaxAbsDiffSameLength(r.out[0], r.out[1]), 1e-3) << r.name << ": the two ears differ";
        groups[{r.call, r.latency}].push_back(&r);
    }
    std::set<std::string> compared;
    for (const auto& [key, group] : groups)
        for (const Render* r : group)
        {
            if (r == group.front())
                continue;
            SCOPED_TRACE(r->name + " against " + group.front()->name);
            for (size_t c = 0; c < 2; ++c)
                EXPECT_LE(MaxAbsDiffSameLength(r->out[c], group.front()->out[c]), 1e-6) << "channel " << c;
            compared.insert(r->row);
            compared.insert(group.front()->row);
        }
    for (const HostRow& row : AllRows())
        EXPECT_TRUE(compared.count(row.name)) << row.name << " makes no calls another host makes alike";
}
}  // namespace

std::vector<HostRow> AllRows()
{
    std::vector<HostRow> rows{CliRow(), Lv2Row()};
#if CIRRANE_CONFORMANCE_AAX
    rows.push_back(AaxRow());
#endif
    return rows;
}
