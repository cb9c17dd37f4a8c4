/*
 * Checks how the plug-in base learns about its host: the kind found from the host's name, the
 * transport it reads, and the handling of side-chain inputs and bus labels. Most tests act on a
 * RecordingBase, which counts calls and lets the test set the playing flag, or on a plain
 * IEffectBase with a transport attached from outside. DispatchSteps reaches single setup steps
 * that a driver would otherwise make.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "framework/HostKind.h"
#include "tests/framework/RecordingBase.h"
#include "tests/support/TestHost.h"
#include "tests/framework/DispatchSteps.h"

TEST(HostKind, FirstTableEntryFoundInTheNameWins)
{
    const struct
    {
        const char* name;
        HostKind kind;
    } cases[] = {
        {"ProTools", HostKind::kProTools},
        {"Pro Tools", HostKind::kUnknown},
        {"Logic Pro X", HostKind::kLogic},
        {"Ableton LIVE 11", HostKind::kLive},
        {"Live and Logic", HostKind::kLive},
        {"Steinberg Nuendo with Cubase inside", HostKind::kCubase},
        {"REAPER64", HostKind::kReaper},
        {"Digital Performer", HostKind::kDigital},
        {"VST3PluginTestHost", HostKind::kVst3TestHost},
        {"Mixcraft", HostKind::kMixcraft},
        {"", HostKind::kUnknown},
        {nullptr, HostKind::kUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupHostKind(c.name), c.kind) << (c.name ? c.name : "null");

    // Only the first 255 characters are looked at.
    const struct
    {
        // Five letters at 250 end at index 254, the last one looked at; at 251 the final letter
        // falls outside and the match is lost.
        size_t at;
        HostKind kind;
    } positions[] = {{250, HostKind::kLogic}, {251, HostKind::kUnknown}, {290, HostKind::kUnknown}};
    for (const auto& p : positions)
    {
        std::string name(300, 'x');
        name.replace(p.at, 5, "Logic");
        EXPECT_EQ(LookupHostKind(name.c_str()), p.kind) << p.at;
    }
}

TEST(HostKind, SetHostRecordsKindAndVersion)
{
    RecordingBase base;
    // Before SetHost the kind is kUninitialized, which differs from the kUnknown given for a name
    // that matches nothing.
    EXPECT_EQ(base.HostType(), HostKind::kUninitialized);
    EXPECT_EQ(base.ApiType(), ApiKind::kAax);
    DispatchSteps(base).SetHost("ProTools", 0x50009);
    EXPECT_EQ(base.HostType(), HostKind::kProTools);
    EXPECT_EQ(base.HostVersion(), 0x50009);
}

TEST(Transport, PresetsAndDefaultHost)
{
    // The presets matter because a source may fill just some fields. Positions start at -1, so an
    // unfilled one can be told from sample 0.
    const TransportInfo info;
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.samplePosition, -1.0);
    EXPECT_EQ(info.quarterNotePosition, -1.0);
    EXPECT_EQ(info.lastBarPosition, -1.0);
    EXPECT_EQ(info.loopStart, -1.0);
    EXPECT_EQ(info.loopEnd, -1.0);
    EXPECT_EQ(info.numerator, 4);
    EXPECT_EQ(info.denominator, 4);
    EXPECT_FALSE(info.playing);
    EXPECT_FALSE(info.looping);

    // The base's own FillTimeInfo supplies nothing: never playing, never reset.
    IEffectBase base(1, "1-1-0", 0, "", "", "", 0, 0, 0, 0, false, ApiKind::kAax);
    TransportInfo filled;
    // The call succeeds even though nothing was filled in, so true does not mean that the host
    // gave a tempo.
    EXPECT_TRUE(base.FillTimeInfo(filled));
    EXPECT_EQ(filled.tempo, 120.0);
    EXPECT_FALSE(base.TransportPlaying());
}

TEST(Transport, ResetOnlyWhenPlaybackStarts)
{
    RecordingBase base;
    const bool playing[] = {false, true, true, false, true, true};
    // Playback starts at blocks 1 and 4, raising the count to 1 and then 2. Blocks that go on
    // playing, and the stop at block 3, add nothing.
    const int resetsAfter[] = {0, 1, 1, 1, 2, 2};
    for (size_t i = 0; i < std::size(playing); ++i)
    {
        base.playing = playing[i];
        base.CheckTransportStart();
        EXPECT_EQ(base.Count("reset"), resetsAfter[i]) << "block " << i;
        EXPECT_EQ(base.TransportPlaying(), playing[i]);
    }
}

// An adapter that cannot derive from the plug-in class installs its transport.
TEST(Transport, TransportSourceAndTestHost)
{
    IEffectBase base(1, "1-1-0", 0, "", "", "", 0, 0, 0, 0, false, ApiKind::kAax);
    TestHost host(base, 44100.0, 32);
    TestTransport transport;
    host.AttachTransport(&transport);
    TransportInfo info;
    EXPECT_TRUE(base.FillTimeInfo(info));
    EXPECT_TRUE(info.playing);
    EXPECT_EQ(info.samplePosition, 0.0);
    EXPECT_EQ(info.tempo, 120.0) << "what the source does not fill keeps its preset";

    // The position moves by the frames really processed, not by the prepared block of 32: 32 + 20
    // = 52. Once stopped, a further block leaves it at 52.
    host.Process({std::vector<float>(32, 0.0f)}, 1);
    host.Process({std::vector<float>(20, 0.0f)}, 1);
    EXPECT_EQ(transport.samplePosition, 52.0);
    transport.playing = false;
    host.Process({std::vector<float>(32, 0.0f)}, 1);
    EXPECT_EQ(transport.samplePosition, 52.0);
    EXPECT_FALSE(base.TransportPlaying());

    host.AttachTransport(nullptr);
    // The detached source now says it is playing, so a base still reading it would fail the next
    // check.
    transport.playing = true;
    EXPECT_FALSE(base.TransportPlaying());
}

// One host hands a copy of a main input to a side-chain input that has nothing
// connected; such a copy reads as unconnected.
TEST(Transport, DuplicateSideChainsOnlyForThatHost)
{
    const struct
    {
        const char* host;
        bool sameSignal;
        bool sideChainConnected;
    } cases[] = {{"Logic Pro", true, false}, {"Logic Pro", false, true}, {"Cubase", true, true}};
    for (const auto& c : cases)
    {
        // In "2-2-1" inputs 0 and 1 are the main pair and input 2 is the side chain.
        RecordingBase base("2-2-1");
        DispatchSteps(base).SetHost(c.host, 0);
        DispatchSteps(base).ChangeBlockSize(4);
        float main0[4] = {1, 2, 3, 4};
        float main1[4] = {5, 6, 7, 8};
        // The side chain repeats main0 except perhaps in its last sample; 4.5 in place of 4 is
        // enough to make it a signal of its own.
        float side[4] = {1, 2, 3, c.sameSignal ? 4.0f : 4.5f};
        const float* ins[] = {main0, main1, side};
        std::lock_guard lock(base.Mutex());
        // All three start as connected, so a false afterwards can come only from the duplicate
        // check. Binding comes before that check because it supplies the samples to compare.
        DispatchSteps(base).MarkInputsConnected(0, 3, true);
        DispatchSteps(base).BindInputs(0, 3, ins, 4);
        base.MarkDuplicateSideChains(4);
        EXPECT_TRUE(base.InputConnected(0)) << c.host;
        EXPECT_EQ(base.InputConnected(2), c.sideChainConnected) << c.host << " " << c.sameSignal;
    }
}

TEST(Transport, BusLabels)
{
    RecordingBase sideChained("2-2-1");
    sideChained.LabelChannels();
    EXPECT_EQ(sideChained.InputBusLabels(), std::vector<std::string>({"main input", "sc input"}));
    EXPECT_EQ(sideChained.OutputBusLabels(), std::vector<std::string>({"output"}));

    // Neither layout here has a side chain, and both label lists stay empty.
    RecordingBase first("1-2-0 2-2-0", 1024, 1, ApiKind::kVst2);
    first.LabelChannels();
    EXPECT_TRUE(first.InputBusLabels().empty());
    EXPECT_TRUE(first.OutputBusLabels().empty());
}
