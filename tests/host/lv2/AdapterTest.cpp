// The adapter driven in-process through its descriptor, as a host would, with
// a delay line standing in for the engine (TestDelayPlugin): parameter
// announcements, run cutting, transport, bypass, lifecycle and allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include <lv2/core/lv2.h>

#include "tests/support/Signals.h"
#include "tests/support/AllocationCounter.h"
#include "tests/host/lv2/Lv2TestSupport.h"
#include "tests/host/lv2/TestDelayPlugin.h"

// Feeds ports and events into the adapter through the LV2 function table and reads back what
// reached the plug-in underneath. Instance creates the handle, fetches the plug-in behind it,
// connects a driver and activates; a test then sets port values on the driver, queues events and
// calls Run, or lets Render play a whole signal. The plug-in's counts of blocks, resets and
// parameter events run on from one run to the next, so expected values are totals or differences
// from an earlier count. The usual delay is 2048 frames: an impulse at frame 100 is expected at
// 2148.
extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace
{

constexpr double kRate = 48000.0;

// One instance of the mono (inputs 1) or stereo plug-in behind the in-process descriptor.
struct Instance
{
    // A maxBlockLength of 0 means that the host gives none. The member features has to be declared
    // before events, because events is built from it and members are initialised in the order of
    // their declaration.
    explicit Instance(int inputs, bool withMap = true, int maxBlockLength = 0, bool connectEvents = true)
        : features(withMap, maxBlockLength), events(features)
    {
        descriptor = lv2_descriptor(inputs == 1 ? 0 : 1);
        handle = descriptor->instantiate(descriptor, kRate, "/nonexistent/bundle/", features.Features());
        plugin = TestDelayPlugin::Last();
        driver = std::make_unique<Lv2Driver>(descriptor, handle, inputs, connectEvents ? &events : nullptr);
        driver->Activate();
    }
    ~Instance()
    {
        // The driver works on the handle, and members are destroyed only after this body has run,
        // so it has to go before cleanup ends the handle.
        driver.reset();
        descriptor->cleanup(handle);
    }

    Lv2TestFeatures features;
    TransportEvents events;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    TestDelayPlugin* plugin = nullptr;
    std::unique_ptr<Lv2Driver> driver;
};

TEST(Lv2Descriptor, OffersTheMonoAndStereoPlugInsUnderOnePrefix)
{
    ASSERT_NE(lv2_descriptor(0), nullptr);
    ASSERT_NE(lv2_descriptor(1), nullptr);
    // A host counts the index up until it gets null, so this ends the list.
    EXPECT_EQ(lv2_descriptor(2), nullptr);
    EXPECT_STREQ(lv2_descriptor(0)->URI, "urn:cirrane-test:lv2/mono");
    EXPECT_STREQ(lv2_descriptor(1)->URI, "urn:cirrane-test:lv2/stereo");
}

TEST(Lv2Descriptor, RefusesUnusableSampleRates)
{
    const LV2_Descriptor* d = lv2_descriptor(0);
    // NaN compares false with everything, so a test for rate <= 0 alone would let it through.
    for (double rate : {0.0, -48000.0, std::nan("")})
        EXPECT_EQ(d->instantiate(d, rate, "/tmp/", nullptr), nullptr) << rate;
}

TEST(Lv2Adapter, AnnouncesAllParametersOnTheFirstRunThenOnlyChanges)
{
    Instance inst(1);
    inst.driver->azimuth = 90.0f;
    inst.driver->gain = -6.0f;
    std::vector<float> in(64, 0.0f), l(64), r(64);
    const float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};
    inst.driver->Run(ins, outs, 64);

    // Azimuth, Elevation, SourceWidth, Gain, Quality (the port's default,
    // Classic), Diffuse EQ.
    const double expected[] = {90.0, 0.0, 1.0, -6.0, 0.0, 1.0};
    // The array position is the parameter index. Ports the test left alone are announced too, with
    // their defaults. This is an ASSERT because the expected values are read once for each event.
    ASSERT_EQ(inst.plugin->paramEvents, static_cast<int>(std::size(expected)));
    for (int i = 0; i < inst.plugin->paramEvents; ++i)
    {
        EXPECT_EQ(inst.plugin->paramLog[static_cast<size_t>(i)].index, i);
        EXPECT_NEAR(inst.plugin->paramLog[static_cast<size_t>(i)].value, expected[i], 1e-9);
    }

    inst.driver->Run(ins, outs, 64);
    EXPECT_EQ(inst.plugin->paramEvents, 6) << "unchanged ports send nothing";

    inst.driver->sourceWidth = 45.5f;
    // Since NaN is unequal even to itself, a plain comparison with the last value would see a
    // change on each run. Only the width is sent, which makes 6 + 1 = 7 events.
    inst.driver->elevation = NAN;  // a broken host value is ignored, the last one stays
    inst.driver->Run(ins, outs, 64);
    ASSERT_EQ(inst.plugin->paramEvents, 7);
    EXPECT_EQ(inst.plugin->paramLog[6].index, 2);
    EXPECT_NEAR(inst.plugin->paramLog[6].value, 45.5, 1e-9);
    EXPECT_EQ(inst.plugin->ParamAt(1)->Value(), 0.0);

    // The ports after notify carry the parameters added since the first versions.
    inst.driver->quality = 1.0f;
    inst.driver->diffuseEq = 0.0f;
    inst.driver->Run(ins, outs, 64);
    ASSERT_EQ(inst.plugin->paramEvents, 9);
    EXPECT_EQ(inst.plugin->paramLog[7].index, 4);
    EXPECT_EQ(inst.plugin->paramLog[8].index, 5);
    EXPECT_EQ(inst.plugin->ParamAt(4)->Value(), 1.0);
    EXPECT_EQ(inst.plugin->ParamAt(5)->Value(), 0.0);

    inst.driver->azimuth = 500.0f;  // out of range: clamped by the parameter's mapping
    inst.driver->Run(ins, outs, 64);
    EXPECT_EQ(inst.plugin->ParamAt(0)->Value(), 180.0);
}

TEST(Lv2Adapter, ZeroFrameRunsOnlyReportTheLatency)
{
    Instance inst(2);
    const float* ins[] = {nullptr, nullptr};
    float* outs[] = {nullptr, nullptr};
    // Null buffers are allowed here because no frame is processed. A host can use such a run to
    // read the latency, and the parameters are not announced by it.
    inst.driver->Run(ins, outs, 0);
    EXPECT_EQ(inst.driver->latency, 2048.0f);
    EXPECT_EQ(inst.plugin->blocks, 0);
    EXPECT_EQ(inst.plugin->paramEvents, 0);
}

// The engine must see only pieces its short-block path takes, however the host cuts its cycles.
struct BlockCase
{
    int maxBlockLength;  // 0: the host does not say
    int run;
    // Block size the plug-in is set up with: the host's maximum, or 1023 if that is larger or not
    // given.
    int expectedBlockSize;
    // The smaller of run and block size, so {256, 1000} gives 256 and {0, 64} gives 64. A run of
    // 4096 takes at least five pieces, as 4 * 1023 is only 4092.
    int expectedLargestPiece;
};

class Lv2AdapterPieces : public testing::TestWithParam<BlockCase>
{
};

TEST_P(Lv2AdapterPieces, CutsRunsIntoPiecesBelowTheDirectPathAndReports2048)
{
    const BlockCase c = GetParam();
    Instance inst(1, true, c.maxBlockLength);
    EXPECT_EQ(inst.plugin->BlockSize(), c.expectedBlockSize);
    const auto out = inst.driver->Render({Impulse<float>(3000, 100)}, {c.run}, 2048 + 200);
    EXPECT_EQ(inst.driver->latency, 2048.0f);
    EXPECT_EQ(inst.plugin->largestBlock, c.expectedLargestPiece);
    EXPECT_EQ(PeakIndex(out[0]), 100 + 2048);
    EXPECT_EQ(PeakIndex(out[1]), 100 + 2048);
}

INSTANTIATE_TEST_SUITE_P(RunLengths, Lv2AdapterPieces,
                         testing::Values(BlockCase{0, 1, 1023, 1}, BlockCase{0, 64, 1023, 64},
                                         BlockCase{0, 1000, 1023, 1000}, BlockCase{0, 1024, 1023, 1023},
                                         BlockCase{0, 4096, 1023, 1023}, BlockCase{4096, 4096, 1023, 1023},
                                         BlockCase{256, 256, 256, 256}, BlockCase{256, 1000, 256, 256},
                                         BlockCase{1, 7, 1, 1}));

TEST(Lv2Adapter, WithoutFeaturesTheBlockLengthDefaultsAndTheStreamPlays)
{
    Instance inst(1, /*withMap*/ false, 0, /*connectEvents*/ false);
    EXPECT_EQ(inst.plugin->BlockSize(), 1023);
    // Runs of one frame. The peak is due at 2058, past the 2000 input frames, so the extra frames
    // are needed to let it come out.
    const auto out = inst.driver->Render({Impulse<float>(2000, 10)}, {1}, 2100);
    EXPECT_EQ(PeakIndex(out[0]), 10 + 2048);
    EXPECT_TRUE(inst.plugin->lastTransport.playing);
}

TEST(Lv2Adapter, MixedRunLengthsAndSharedBuffersGiveTheSameStream)
{
    const std::vector<float> left = WhiteNoise<float>(20000, 1, 0.5f), right = WhiteNoise<float>(20000, 2, 0.5f);
    std::vector<std::vector<float>> reference;
    {
        Instance inst(2);
        reference = inst.driver->Render({left, right}, {256}, 2048);
    }
    for (bool inPlace : {false, true})
    {
        Instance inst(2);
        // The run lengths lie on both sides of the 1023 limit and include an empty run in
        // mid-stream. In place, input and output share memory, so input has to be read before
        // output is written over it. The difference must be exactly 0: cutting may not change a
        // single sample.
        const auto out = inst.driver->Render({left, right}, {256, 1024, 1, 4096, 17, 1023, 0, 2000}, 2048, inPlace);
        EXPECT_EQ(MaxAbsDiff(out[0], reference[0]), 0.0) << "in place " << inPlace;
        EXPECT_EQ(MaxAbsDiff(out[1], reference[1]), 0.0) << "in place " << inPlace;
    }
}

TEST(Lv2Adapter, UnconnectedAudioPortsReadAsSilenceAndAreNotWritten)
{
    Instance inst(2);
    // Filled with a value other than 0, so that zeros at the end must have been written by the
    // runs.
    std::vector<float> l(512, 0.25f);
    const float* ins[] = {nullptr, nullptr};
    float* outs[] = {l.data(), nullptr};
    // Eight runs are 4096 frames, twice the delay, so the last one puts out what was read from the
    // unconnected inputs and not the initial contents of the delay line.
    for (int k = 0; k < 8; ++k)
        inst.driver->Run(ins, outs, 512);
    for (float v : l)
        ASSERT_EQ(v, 0.0f);
}

// Transport: never told counts as playing; the last speed counts; messages act at their frame.
TEST(Lv2Adapter, TransportFollowsTheLastSpeedAtItsFrame)
{
    Instance inst(1);
    std::vector<float> in(512, 1.0f), l(512), r(512);
    const float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};

    inst.driver->Run(ins, outs, 512);
    EXPECT_TRUE(inst.plugin->lastTransport.playing) << "never told";
    const int resetsWhilePlaying = inst.plugin->resets;

    // Frame 100 of a run of 512 gives pieces of 100 and 412 frames, the second of them stopped at
    // position 5000.
    inst.events.AddPosition(100, 0.0f, 5000);
    const int blocksBefore = inst.plugin->blocks;
    inst.driver->Run(ins, outs, 512);
    ASSERT_EQ(inst.plugin->blocks - blocksBefore, 2) << "the run is split at the message";
    EXPECT_EQ(inst.plugin->blockLengths[static_cast<size_t>(blocksBefore)], 100);
    EXPECT_FALSE(inst.plugin->lastTransport.playing);
    EXPECT_EQ(inst.plugin->lastTransport.samplePosition, 5000.0);

    inst.events.AddOther(0);  // not a time:Position: ignored
    inst.driver->Run(ins, outs, 512);
    EXPECT_FALSE(inst.plugin->lastTransport.playing) << "the last speed stays";

    inst.events.AddPosition(0, 1.0f, 8000);
    inst.driver->Run(ins, outs, 300);
    EXPECT_TRUE(inst.plugin->lastTransport.playing);
    EXPECT_EQ(inst.plugin->resets, resetsWhilePlaying + 1) << "stopped to playing restarts processing";
    EXPECT_EQ(inst.plugin->lastTransport.samplePosition, 8000.0);
    // The position seen by the plug-in is that of the block's first frame: 8000 for the 300 frames
    // before, thus 8300 here.
    inst.driver->Run(ins, outs, 10);
    EXPECT_EQ(inst.plugin->lastTransport.samplePosition, 8300.0) << "the position moves on while playing";
}

TEST(Lv2Adapter, WithoutAMapTransportMessagesCannotStopIt)
{
    Instance inst(1, /*withMap*/ false);
    // Event types are numbers handed out by the host's map, so without a map the adapter cannot
    // recognise this stop message.
    inst.events.AddPosition(0, 0.0f);
    std::vector<float> in(64, 1.0f), l(64), r(64);
    const float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};
    inst.driver->Run(ins, outs, 64);
    EXPECT_TRUE(inst.plugin->lastTransport.playing);
}

TEST(Lv2Adapter, BypassRunsTheBaseDelayLineAndKeepsTheLatency)
{
    Instance inst(1);
    inst.driver->enabled = 0.0f;
    const auto out = inst.driver->Render({Impulse<float>(3000, 100)}, {256}, 2200);
    EXPECT_GT(inst.plugin->blocks, 0) << "the plug-in keeps processing underneath";
    EXPECT_EQ(inst.driver->latency, 2048.0f);
    EXPECT_EQ(PeakIndex(out[0]), 100 + 2048) << "exactly the reported latency";
    EXPECT_EQ(PeakIndex(out[1]), 100 + 2048);
}

// A latency that a parameter changes inside a run (on the audio thread, as
// Quality does) is on the latency port when the run returns.
TEST(Lv2Adapter, TheLatencyPortFollowsALatencyChangeInsideARun)
{
    Instance inst(1);
    inst.plugin->highQualityLatency = 1500;
    std::vector<float> in(64, 0.0f), l(64), r(64);
    const float* ins[] = {in.data()};
    float* outs[] = {l.data(), r.data()};
    // Both directions are taken, starting away from the default 0; a latency read only once at
    // activation would fail on the first value.
    for (const float quality : {1.0f, 0.0f, 1.0f})
    {
        inst.driver->quality = quality;
        inst.driver->Run(ins, outs, 64);
        EXPECT_EQ(inst.driver->latency, quality == 1.0f ? 1500.0f : 2048.0f) << quality;
    }
}

TEST(Lv2Adapter, ActivationCyclesRestartCleanly)
{
    Instance inst(1);
    (void)inst.driver->Render({WhiteNoise<float>(5000, 3, 0.5f)}, {512}, 0);
    // No extra frames were rendered, so the delay line still holds the last 2048 frames of noise
    // at this point.
    const int resets = inst.plugin->resets;
    inst.driver->Deactivate();
    // A second Deactivate has to do no harm; the whole sequence adds one reset.
    inst.driver->Deactivate();
    inst.driver->Activate();
    EXPECT_EQ(inst.plugin->resets, resets + 1);
    const auto out = inst.driver->Render({Impulse<float>(1000, 0)}, {512}, 2100);
    EXPECT_EQ(PeakIndex(out[0]), 2048) << "nothing of the earlier stream is left";
    EXPECT_EQ(inst.plugin->paramEvents, 6) << "parameters are not announced again";
}

TEST(Lv2Adapter, RunAllocatesNothing)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    Instance inst(2, true, 4096);
    std::vector<float> a(4096, 0.5f), b(4096, -0.5f), l(4096), r(4096);
    const float* ins[] = {a.data(), b.data()};
    float* outs[] = {l.data(), r.data()};
    // Tries the counter first, as a count of 0 below proves something only if allocations are
    // seen. operator new is called directly because a compiler may drop a new expression whose
    // result is unused.
    AllocationCounter::Arm();
    ::operator delete(::operator new(16));
    ASSERT_EQ(AllocationCounter::Disarm(), 1) << "the counter sees allocations";
    AllocationCounter::Arm();
    for (int k = 0; k < 40; ++k)
    {
        // Run lengths stay between 1 and 4096, the size of the buffers: k = 5 gives 1 + 4985 %
        // 4096 = 890. Bypass switches every five runs, and transport messages come at k = 3, 10,
        // 17, 24, 31 and 38, playing and stopped in turn. The counter is armed throughout, so the
        // test's helpers may not allocate either.
        inst.driver->azimuth = static_cast<float>(k);
        inst.driver->enabled = (k / 5) % 2 == 0 ? 1.0f : 0.0f;
        if (k % 7 == 3)
            inst.events.AddPosition(k, k % 2 == 0 ? 0.0f : 1.0f, 1000 * k);
        inst.driver->Run(ins, outs, static_cast<uint32_t>(1 + (k * 997) % 4096));
    }
    EXPECT_EQ(AllocationCounter::Disarm(), 0);
}

}  // namespace
