/*
 * Exercises the routing between an effect base's channel slots and the sample lists used for
 * processing. The fixture tests call Bind to set the connections and refill the output slots, then
 * Gather to collect the slot pointers and have GatherChannels fill the lists. Those lists stay in
 * the fixture between calls, so a test can bind and gather twice to see what carries over. The
 * scatter test goes the other way, from lists to raw pointers, and needs no base.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "engine/buffers/BufferHelpers.h"
#include "engine/buffers/ChannelRouting.h"
#include "framework/IEffectBase.h"
#include "tests/framework/DispatchSteps.h"

namespace
{
// A base laid out like the binaural plug-in, its channels bound to small host
// buffers: inputs hold 1.., 10.., 100.. and the outputs 7s.
class Routing : public ::testing::Test
{
protected:
    explicit Routing(const char* channels = "1-2-0 2-2-0")
        : base(1, channels, 0, "", "", "", 0, 0, 0, 0, false, ApiKind::kAax)
    {
        DispatchSteps(base).ChangeBlockSize(kFrames);
        // Each sample tells its channel and frame: channel 1 at frame 2 holds 12, so a swapped
        // channel or a shifted copy shows up in the comparison.
        for (int c = 0; c < 3; ++c)
            for (int t = 0; t < kFrames; ++t)
                hostIn[c][t] = static_cast<float>((c == 0 ? 1 : c == 1 ? 10 : 100) + t);
    }

    // The host connects `inputs` inputs and `outputs` outputs for this block.
    void Bind(int inputs, int outputs)
    {
        std::lock_guard lock(base.Mutex());
        const float* ins[] = {hostIn[0], hostIn[1], hostIn[2]};
        float* outs[] = {hostOut[0], hostOut[1]};
        DispatchSteps(base).MarkInputsConnected(0, inputs, true);
        // The remaining channels are marked unconnected explicitly because a test may bind twice:
        // after Bind(3, 2), Bind(2, 2) has to undo the connection of input 2.
        DispatchSteps(base).MarkInputsConnected(inputs, 3, false);
        DispatchSteps(base).BindInputs(0, inputs, ins, kFrames);
        DispatchSteps(base).MarkOutputsConnected(0, outputs, true);
        DispatchSteps(base).MarkOutputsConnected(outputs, 2, false);
        DispatchSteps(base).BindOutputs(0, 2, outs);
        // The 7s go in after binding, so they are what the slots hold when Gather runs; slots
        // without storage are skipped.
        for (int c = 0; c < base.OutputSlotCount(); ++c)
            if (double* out = base.OutputSlot(c))
                std::fill(out, out + kFrames, 7.0);
    }

    void Gather()
    {
        // Both arrays are reloaded on each call because entries can be null after a gather. The
        // base must not have more than three input and two output slots, the sizes of these
        // arrays.
        for (int c = 0; c < base.InputSlotCount(); ++c)
            inputs[c] = base.InputSlot(c);
        for (int c = 0; c < base.OutputSlotCount(); ++c)
            outputs[c] = base.OutputSlot(c);
        GatherChannels(base, inputs, outputs, kFrames, mainIn, sideIn, outList, spare);
    }

    static std::vector<double> Samples(const SampleBuf& b)
    {
        // Comparing vectors checks the length along with the values.
        return std::vector<double>(b.Data(), b.Data() + b.Size());
    }

    static constexpr int kFrames = 4;
    IEffectBase base;
    float hostIn[3][kFrames] = {};
    float hostOut[2][kFrames] = {};
    double* inputs[3] = {};
    double* outputs[2] = {};
    ChannelList mainIn, sideIn, outList, spare;
};

class SideChainRouting : public Routing
{
protected:
    SideChainRouting() : Routing("2-2-1") {}
};
}

TEST_F(Routing, OnlyInputZeroConnected)
{
    Bind(1, 2);
    Gather();
    ASSERT_EQ(mainIn.size(), 1u);
    EXPECT_EQ(Samples(mainIn[0]), std::vector<double>({1, 2, 3, 4}));
    EXPECT_EQ(inputs[1], nullptr) << "the second main input pointer is cleared";
    EXPECT_TRUE(sideIn.empty());
    ASSERT_EQ(outList.size(), 2u);
    EXPECT_EQ(Samples(outList[1]), std::vector<double>(4, 7.0)) << "outputs carry their current contents";
    EXPECT_NE(outputs[1], nullptr);
}

TEST_F(Routing, OnlyOutputZeroConnected)
{
    Bind(2, 1);
    Gather();
    ASSERT_EQ(mainIn.size(), 2u);
    EXPECT_EQ(Samples(mainIn[1]), std::vector<double>({10, 11, 12, 13}));
    ASSERT_EQ(outList.size(), 1u);
    EXPECT_EQ(outputs[1], nullptr);
}

// The lists are members reused block after block: equal blocks keep their storage.
TEST_F(Routing, ReusesTheCallersBuffers)
{
    Bind(2, 2);
    Gather();
    ASSERT_EQ(mainIn.size(), 2u);
    const double* storage[] = {mainIn[0].Data(), mainIn[1].Data(), outList[0].Data(), outList[1].Data()};
    // The changed sample proves that the second Gather copies again; without it, a call that did
    // nothing would pass the pointer checks.
    hostIn[0][0] = 42.0f;
    Bind(2, 2);
    Gather();
    EXPECT_EQ(mainIn[0][0], 42.0) << "new contents";
    const double* again[] = {mainIn[0].Data(), mainIn[1].Data(), outList[0].Data(), outList[1].Data()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again[i], storage[i]) << i;
}

TEST_F(SideChainRouting, SideChainInputGoesToItsOwnList)
{
    Bind(3, 2);
    Gather();
    ASSERT_EQ(mainIn.size(), 2u);
    ASSERT_EQ(sideIn.size(), 1u);
    EXPECT_EQ(Samples(sideIn[0]), std::vector<double>({100, 101, 102, 103}));

    // The list still holds one entry from the first gather, so a stale entry would be noticed
    // here.
    Bind(2, 2);
    Gather();
    EXPECT_TRUE(sideIn.empty()) << "an unconnected side chain leaves the list empty";
}

TEST(ChannelRouting, ScatterCopiesOnlyWholeChannels)
{
    ChannelList list(3);
    const double a[] = {1, 2, 3};
    const double b[] = {4, 5};
    list[0].Assign(a, 3);
    list[1].Assign(b, 2);
    // This channel has the right length but a null destination, which the call has to pass over.
    list[2].Assign(a, 3);
    double out0[3] = {9, 9, 9};
    double out1[3] = {9, 9, 9};
    double* outputs[] = {out0, out1, nullptr};
    ScatterChannels(list, outputs, 3);
    EXPECT_EQ(std::vector<double>(out0, out0 + 3), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(std::vector<double>(out1, out1 + 3), std::vector<double>(3, 9.0)) << "wrong length: skipped";
}
