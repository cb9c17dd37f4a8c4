#include <gtest/gtest.h>

#include <vector>

#include "engine/convolution/FixedBufferObj.h"
#include "tests/support/Signals.h"

namespace
{
constexpr int kN = 1024;

ChannelList Channels(const std::vector<std::vector<double>>& channels, size_t from, int n)
{
    ChannelList list(channels.size());
    for (size_t c = 0; c < channels.size(); ++c)
        list[c].Append(channels[c].data() + from, n);
    return list;
}

struct Result
{
    std::vector<std::vector<double>> out;  // per output channel, all calls in a row
    std::vector<bool> results;
};

// The engine's use with host blocks of n samples; "processing" negates the block and
// doubles it, so that processed samples cannot pass for input.
Result RunAdapter(const std::vector<std::vector<double>>& in, int n, int calls, size_t outChannels = 2)
{
    FixedBufferObj adapter(kN);
    Result r;
    r.out.resize(outChannels);
    for (int call = 0; call < calls; ++call)
    {
        ChannelList ins = Channels(in, static_cast<size_t>(call) * static_cast<size_t>(n), n);
        ChannelList outs(outChannels);
        for (SampleBuf& o : outs)
            o.Resize(n);
        adapter.PushInput(ins);
        bool ok;
        if (adapter.PullInput(ins))
        {
            adapter.PrepareOutput(outs);
            for (size_t c = 0; c < outChannels; ++c)
                for (int i = 0; i < kN; ++i)
                    outs[c][i] = c < ins.size() ? -2.0 * ins[c][i] : 0.0;
            adapter.PushOutput(outs);
        }
        ok = adapter.PullOutput(outs, n);
        r.results.push_back(ok);
        for (size_t c = 0; c < outChannels; ++c)
        {
            EXPECT_EQ(outs[c].Size(), n);
            r.out[c].insert(r.out[c].end(), outs[c].Data(), outs[c].Data() + n);
        }
    }
    return r;
}
}

// Host blocks of up to N samples come back processed exactly N samples later.
TEST(FixedBufferObj, DelaysByOneBlockForAnyCallLength)
{
    const std::vector<std::vector<double>> in = {WhiteNoise(20 * kN, 1), WhiteNoise(20 * kN, 2)};
    for (int n : {1, 300, 512, 1000, 1023, 1024})
    {
        const int calls = 16 * kN / n;
        const Result r = RunAdapter(in, n, calls);
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < r.out[c].size(); ++i)
                ASSERT_EQ(r.out[c][i], i < kN ? 0.0 : -2.0 * in[c][i - kN])
                    << "n " << n << " channel " << c << " sample " << i;
    }
}

TEST(FixedBufferObj, ResultsDuringTheLeadingSilence)
{
    const std::vector<std::vector<double>> in = {WhiteNoise(4 * kN, 3), WhiteNoise(4 * kN, 4)};
    // 300: three calls of silence, then 124 zeros and the first 176 processed samples.
    EXPECT_EQ(RunAdapter(in, 300, 6).results, (std::vector<bool>{false, false, false, true, true, true}));
    // 512: the second call queues the first block and returns zeros, but true.
    const Result r = RunAdapter(in, 512, 3);
    EXPECT_EQ(r.results, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(r.out[0][1023], 0.0);
    EXPECT_EQ(r.out[0][1024], -2.0 * in[0][0]);
}

// A mono host input gets a silent second channel, so blocks become ready as with two.
TEST(FixedBufferObj, SingleChannelInput)
{
    const std::vector<std::vector<double>> mono = {WhiteNoise(8 * kN, 5)};
    const std::vector<std::vector<double>> stereo = {mono[0], std::vector<double>(8 * kN, 0.0)};
    const Result a = RunAdapter(mono, 300, 20, 2);
    const Result b = RunAdapter(stereo, 300, 20, 2);
    EXPECT_EQ(a.results, b.results);
    EXPECT_EQ(a.out, b.out);
    const Result one = RunAdapter(mono, 300, 20, 1);
    EXPECT_EQ(one.out[0], a.out[0]);

    FixedBufferObj adapter(kN);
    ChannelList block(2);
    adapter.PushInput(Channels(mono, 0, kN - 1));
    EXPECT_FALSE(adapter.PullInput(block));
    EXPECT_EQ(block[0].Size(), 0);
    adapter.PushInput(Channels(mono, kN - 1, 1));
    ASSERT_TRUE(adapter.PullInput(block));
    ASSERT_EQ(block[1].Size(), kN);
    EXPECT_EQ(block[1][kN - 1], 0.0);
}

// Once the silence is counted down, a shortage gives zeros without starting a new silence.
TEST(FixedBufferObj, ShortQueueAfterTheLeadingSilence)
{
    FixedBufferObj adapter(kN);
    ChannelList out(2);
    for (SampleBuf& o : out)
        o.Resize(256);
    for (int call = 0; call < 4; ++call)
        EXPECT_FALSE(adapter.PullOutput(out, 256));
    out[0][0] = 5.0;
    EXPECT_FALSE(adapter.PullOutput(out, 256));
    EXPECT_EQ(out[0].Size(), 256);
    EXPECT_EQ(out[0][0], 0.0);

    ChannelList block(2);
    adapter.PrepareOutput(block);
    block[0][0] = 3.0;
    adapter.PushOutput(block);
    ASSERT_TRUE(adapter.PullOutput(out, 256));
    EXPECT_EQ(out[0][0], 3.0);

    adapter.Reset();
    EXPECT_FALSE(adapter.PullOutput(out, 256));
}
