/*
 * Follows host audio from the layout string to the output buffers: layouts set the channel counts,
 * host buffers are converted into double scratch that ProcessBlock reads through slots, and
 * results are converted back. Some tests go through TestHost, others take the dispatch steps one
 * at a time under the base's mutex: block size, connection flags, binding, then the run. The last
 * ones put IEffectDriver on top, which cuts long runs into pieces. Outputs are often prefilled
 * with 9, so a sample left untouched differs from one written as silence.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "framework/ChannelConfig.h"
#include "framework/IEffectDriver.h"
#include "tests/framework/RecordingBase.h"
#include "tests/support/TestHost.h"
#include "tests/framework/DispatchSteps.h"

namespace
{
// Keeps the frame counts ProcessBlock was called with; otherwise the default pass-through.
class FrameCountingBase : public RecordingBase
{
public:
    using RecordingBase::RecordingBase;
    // Recording comes before the pass-through, so a call with zero frames leaves an entry too, and
    // an empty list means ProcessBlock was never reached.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override
    {
        frames.push_back(nFrames);
        IEffectBase::ProcessBlock(inputs, outputs, nFrames);
    }
    std::vector<int> frames;
};
}

TEST(ChannelConfig, ParsesLayouts)
{
    // Expected values are inputs, outputs, side chains, where inputs include the side chains:
    // "2-2-1" gives 2 + 1 = 3. A field that is no number ends the reading with zeros for the rest,
    // so "2-x-1" keeps its 2 but loses the 1. Negative counts become 0 and large ones stop at
    // kMaxChannelCount. Unreadable text still yields one layout of zeros, while empty or null text
    // yields none.
    const struct
    {
        const char* text;
        std::vector<std::vector<int>> configs;
    } cases[] = {
        {"1-2-0 2-2-0", {{1, 2, 0}, {2, 2, 0}}},
        {"2-2-1", {{3, 2, 1}}},
        {"garbage", {{0, 0, 0}}},
        {"2-x-1", {{2, 0, 0}}},
        {"-3-2-0", {{0, 2, 0}}},
        {"99999-2-0", {{kMaxChannelCount, 2, 0}}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto& c : cases)
    {
        const std::vector<ChannelConfig> parsed = ParseChannelString(c.text);
        // An assertion, because the loop below indexes c.configs by positions in the parsed list.
        ASSERT_EQ(parsed.size(), c.configs.size()) << (c.text ? c.text : "null");
        for (size_t i = 0; i < parsed.size(); ++i)
        {
            EXPECT_EQ(parsed[i].inputs, c.configs[i][0]) << c.text;
            EXPECT_EQ(parsed[i].outputs, c.configs[i][1]) << c.text;
            EXPECT_EQ(parsed[i].sideChainInputs, c.configs[i][2]) << c.text;
        }
    }
}

TEST(ChannelDispatch, RecordsFollowTheLargestLayout)
{
    // "1-2-0 2-2-0" needs two input records although its first layout has one input. "garbage"
    // parses to a layout of zeros and so gets no records at all.
    const struct
    {
        const char* channels;
        int inputs, outputs, sideChains;
    } cases[] = {{"1-2-0 2-2-0", 2, 2, 0}, {"2-2-1", 3, 2, 1}, {"garbage", 0, 0, 0}};
    for (const auto& c : cases)
    {
        const RecordingBase base(c.channels);
        EXPECT_EQ(base.NInChannels(), c.inputs) << c.channels;
        EXPECT_EQ(base.InputSlotCount(), c.inputs) << c.channels;
        EXPECT_EQ(base.NOutChannels(), c.outputs) << c.channels;
        EXPECT_EQ(base.NSideChainInputs(), c.sideChains) << c.channels;
        EXPECT_FALSE(base.InputConnected(0)) << "nothing is connected before the host says so";
    }
}

// The host announces one input: the list is cut for good, the second slot stays
// null and the second host buffer is never read.
TEST(ChannelDispatch, HostAnnouncingFewerInputsCutsTheList)
{
    RecordingBase base;
    TestHost host(base, 44100.0, 64);
    EXPECT_TRUE(base.InputConnected(1));

    // The announced count drops from 2 to 1 here, but the slot storage keeps its size: the lost
    // channel is seen as a null slot, not as a shorter slot list.
    const auto mono = host.Process({std::vector<float>(64, 0.5f)}, 2);
    EXPECT_EQ(base.NInChannels(), 1);
    EXPECT_EQ(base.InputSlotCount(), 2);
    EXPECT_EQ(base.InputSlot(1), nullptr);
    EXPECT_FALSE(base.InputConnected(1));
    EXPECT_EQ(mono[0], std::vector<float>(64, 0.5f));
    EXPECT_EQ(mono[1], std::vector<float>(64, 0.0f)) << "default ProcessBlock: silent beyond the inputs";

    // The second buffer holds 0.75, a value found nowhere else in the test, so output 1 staying at
    // 0 shows that the cut channel was not picked up again.
    const auto stereo = host.Process({std::vector<float>(64, 0.25f), std::vector<float>(64, 0.75f)}, 2);
    EXPECT_EQ(base.NInChannels(), 1) << "lists never grow back";
    EXPECT_FALSE(base.InputConnected(1));
    EXPECT_EQ(stereo[0], std::vector<float>(64, 0.25f));
    EXPECT_EQ(stereo[1], std::vector<float>(64, 0.0f));
}

TEST(ChannelDispatch, FloatAndDoubleConversion)
{
    RecordingBase base;
    TestHost host(base, 44100.0, 8);
    // Every float has an exact double equal, so plain equality holds even close to the largest
    // float and for very small values.
    const std::vector<float> left = {0.1f, -1.0f, 3.4e38f, -1e-30f, 0.0f, 1.0f, -0.5f, 0.25f};
    const std::vector<float> right = {1, 2, 3, 4, 5, 6, 7, 8};
    const auto out = host.Process({left, right}, 2);
    EXPECT_EQ(out[0], left) << "float to double and back is exact";
    EXPECT_EQ(out[1], right);

    // The double path does not narrow to float on the way.
    const std::vector<double> precise = {0.1, 1.0 / 3.0, -1e-300, 1e300, 0, 0, 0, 0};
    // Narrowing would show in each nonzero value: 1e300 overflows a float, -1e-300 underflows to
    // zero, and 0.1 and 1/3 lose digits.
    const auto outDouble = host.ProcessDouble({precise, precise}, 2);
    EXPECT_EQ(outDouble[0], precise);
}

TEST(ChannelDispatch, UnconnectedOutputsAreNotWritten)
{
    RecordingBase base;
    DispatchSteps(base).ChangeBlockSize(4);
    float in0[4] = {1, 2, 3, 4};
    float out0[4] = {9, 9, 9, 9};
    float out1[4] = {9, 9, 9, 9};
    const float* ins[] = {in0};
    float* outs[] = {out0};

    std::lock_guard lock(base.Mutex());
    // The flags have to be set before binding. The bind calls below name two channels while ins
    // and outs hold one pointer each, so channel 1 must already count as unconnected for entry 1
    // to be left unread.
    DispatchSteps(base).MarkInputsConnected(0, 1, true);
    DispatchSteps(base).MarkInputsConnected(1, 1, false);
    DispatchSteps(base).BindInputs(0, 2, ins, 4);
    DispatchSteps(base).MarkOutputsConnected(0, 1, true);
    DispatchSteps(base).MarkOutputsConnected(1, 1, false);
    DispatchSteps(base).BindOutputs(0, 2, outs);
    EXPECT_TRUE(base.OutputConnected(0));
    EXPECT_FALSE(base.OutputConnected(1));
    EXPECT_NE(base.OutputSlot(1), nullptr) << "an unconnected channel's slot points at its scratch";
    DispatchSteps(base).RunProcessBlock(4);
    EXPECT_EQ(std::vector<float>(out0, out0 + 4), std::vector<float>({1, 2, 3, 4}));
    EXPECT_EQ(std::vector<float>(out1, out1 + 4), std::vector<float>(4, 9.0f));

    // The host's buffers are valid for one block only: a block that binds no
    // outputs writes nothing into last block's buffers.
    out0[0] = 9;
    // Neither inputs nor outputs are bound again; the 9 just placed in out0 would be overwritten
    // if the earlier output pointer were still in use.
    DispatchSteps(base).RunProcessBlock(4);
    EXPECT_EQ(out0[0], 9.0f);
}

TEST(ChannelDispatch, BlockSizeChangeAndOversizedBlocks)
{
    FrameCountingBase base;
    TestHost host(base, 44100.0, 16);
    // Leaves 0.5 in the input scratch, which the size changes below use to tell kept storage from
    // cleared storage.
    host.Process({std::vector<float>(16, 0.5f), std::vector<float>(16, 0.5f)}, 2);
    ASSERT_NE(base.InputSlot(0), nullptr);
    DispatchSteps(base).ChangeBlockSize(16);
    EXPECT_EQ(base.InputSlot(0)[0], 0.5) << "the same size keeps the scratch";
    DispatchSteps(base).ChangeBlockSize(32);
    ASSERT_NE(base.InputSlot(0), nullptr);
    EXPECT_EQ(base.InputSlot(0)[31], 0.0) << "a new size clears it (and slots follow the storage)";
    // Back to 16, so that the 24 frames bound next exceed the block by 8.
    DispatchSteps(base).ChangeBlockSize(16);

    // A host block beyond the block size: the scratch is never overrun; the
    // frames beyond it come out silent instead of unprocessed.
    std::vector<float> in(24, 0.5f);
    std::vector<float> out0(24, 9.0f), out1(24, 9.0f);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    {
        std::lock_guard lock(base.Mutex());
        DispatchSteps(base).BindInputs(0, 2, ins, 24);
        DispatchSteps(base).BindOutputs(0, 2, outs);
        DispatchSteps(base).RunProcessBlock(24);
    }
    // The plug-in sees the clamped count, 16 instead of 24; the 8 silent frames at the end are
    // filled in outside ProcessBlock.
    EXPECT_EQ(base.frames.back(), 16);
    EXPECT_EQ(std::vector<float>(out0.begin(), out0.begin() + 16), std::vector<float>(16, 0.5f));
    EXPECT_EQ(std::vector<float>(out0.begin() + 16, out0.end()), std::vector<float>(8, 0.0f));

    // No frames: nothing converted, ProcessBlock still called with the count.
    out0.assign(24, 9.0f);
    {
        std::lock_guard lock(base.Mutex());
        // outs is still valid here: assigning 24 values to a vector that already holds 24 does not
        // move its storage.
        DispatchSteps(base).BindOutputs(0, 2, outs);
        DispatchSteps(base).RunProcessBlock(0);
    }
    EXPECT_EQ(base.frames.back(), 0);
    EXPECT_EQ(out0[0], 9.0f);
}

namespace
{
// A playing transport that records the frames the driver reports it played.
struct CountingTransport : ITransportSource
{
    // Reports playing on every query and leaves the other fields as the caller passed them.
    bool FillTransport(TransportInfo& info) override
    {
        info.playing = true;
        return true;
    }
    // Keeps only the frame count, one entry per call, so the list can be compared directly with
    // the pieces given to ProcessBlock.
    void Advance(int frames, double) override { advanced.push_back(frames); }
    std::vector<int> advanced;
};
}

// The driver's order: the adapter's interface and host recorded, then per run
// pieces of at most the prepared block, each followed by the transport's
// advance; a run of no frames still reaches the plug-in once.
TEST(ChannelDispatch, DriverCutsRunsIntoPiecesOfThePreparedBlock)
{
    // With 1000 frames prepared, 2500 is cut into 1000, 1000 and 500, and 1024 leaves a short
    // piece of 24. A run of exactly 1000 has no empty piece after it, whereas a run of 0 is itself
    // one piece of 0.
    const struct
    {
        int run;
        std::vector<int> pieces;
    } cases[] = {{0, {0}}, {1, {1}}, {300, {300}}, {1000, {1000}}, {1024, {1000, 24}}, {2500, {1000, 1000, 500}}};
    for (const auto& c : cases)
    {
        FrameCountingBase base;
        CountingTransport transport;
        IEffectDriver driver(base, ApiKind::kLv2, "Ardour", 0x80000);
        driver.SetTransport(&transport);
        driver.Prepare(48000.0, 1000, 2, 2);
        EXPECT_EQ(base.ApiType(), ApiKind::kLv2);
        EXPECT_EQ(base.HostType(), HostKind::kArdour);
        EXPECT_EQ(base.BlockSize(), 1000);
        // Only the pieces of the Process call below are to be compared, so the list starts empty
        // after Prepare.
        base.frames.clear();
        // One frame more than the run: it is the guard checked at the end, and it keeps the
        // buffers non-empty when the run is 0.
        std::vector<float> in(static_cast<size_t>(c.run) + 1, 0.5f), out0(in.size(), 9.0f), out1(in.size(), 9.0f);
        const float* ins[] = {in.data(), in.data()};
        float* outs[] = {out0.data(), out1.data()};
        driver.Process(ins, outs, c.run, false);
        EXPECT_EQ(base.frames, c.pieces) << c.run;
        EXPECT_EQ(transport.advanced, c.pieces) << c.run;
        // Also shows that each piece moves on through the host buffers. If the second piece of
        // 2500 began at frame 0 again, frames from 1000 on would still hold 9.
        EXPECT_EQ(std::vector<float>(out0.begin(), out0.begin() + c.run), std::vector<float>(c.run, 0.5f)) << c.run;
        EXPECT_EQ(out0[static_cast<size_t>(c.run)], 9.0f) << "nothing written past the run";
    }
}

// A host that runs before preparing hears silence, not its own buffers back.
TEST(ChannelDispatch, DriverRunBeforePrepareIsSilent)
{
    // Without Prepare the driver has no block size to cut by, so it writes the zeros itself and
    // ProcessBlock is not called. The input of 0.5 and the prefill of 9 tell silence apart from a
    // pass-through and from untouched buffers.
    FrameCountingBase base;
    IEffectDriver driver(base, ApiKind::kStandalone);
    std::vector<float> in(64, 0.5f), out0(64, 9.0f), out1(64, 9.0f);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    driver.Process(ins, outs, 64, false);
    EXPECT_TRUE(base.frames.empty());
    EXPECT_EQ(out0, std::vector<float>(64, 0.0f));
    EXPECT_EQ(out1, std::vector<float>(64, 0.0f));
}
