#include "tests/support/TestHost.h"

#include <algorithm>
#include <cassert>
#include <mutex>

TestHost::TestHost(IEffectBase& plug, double sampleRate, int blockSize, const char* hostName)
    : mPlug(plug)
{
    mPlug.MarkInputsConnected(0, mPlug.NInChannels(), true);
    mPlug.MarkOutputsConnected(0, mPlug.NOutChannels(), true);
    mPlug.CreateBypassDelay();
    mPlug.ChangeBlockSize(blockSize);
    mPlug.SetHost(hostName, mPlug.VendorVersion());
    Initialize(sampleRate);
}

TestHost::~TestHost()
{
    if (mTransport)
        mPlug.SetTransportSource(nullptr);
}

void TestHost::Initialize(double sampleRate)
{
    mPlug.ChangeSampleRate(sampleRate);
    mPlug.PrepareProcessing();
}

void TestHost::AttachTransport(TestTransport* transport)
{
    std::lock_guard lock(mPlug.Mutex());
    mTransport = transport;
    mPlug.SetTransportSource(transport);
}

template <typename Sample>
std::vector<std::vector<Sample>> TestHost::Run(const std::vector<std::vector<Sample>>& in, int nOutputs,
                                               bool bypass)
{
    const int frames = in.empty() ? 0 : static_cast<int>(in[0].size());
    std::vector<const Sample*> inPtrs;
    for (const auto& channel : in)
    {
        assert(static_cast<int>(channel.size()) == frames);
        inPtrs.push_back(channel.data());
    }
    std::vector<std::vector<Sample>> out(static_cast<size_t>(std::max(nOutputs, 0)),
                                         std::vector<Sample>(static_cast<size_t>(frames), Sample(0)));
    std::vector<Sample*> outPtrs;
    for (auto& channel : out)
        outPtrs.push_back(channel.data());

    std::lock_guard lock(mPlug.Mutex());
    if (frames > mPlug.BlockSize())
        mPlug.ChangeBlockSize(frames);
    const int inputs = static_cast<int>(in.size());
    mPlug.ApplyHostChannelCounts(inputs, nOutputs, mPlug.NSideChainInputs());
    mPlug.MarkInputsConnected(0, inputs, true);
    mPlug.BindInputs(0, inputs, inPtrs.data(), frames);
    mPlug.MarkInputsConnected(inputs, mPlug.NInChannels() - inputs, false);
    mPlug.MarkOutputsConnected(0, nOutputs, true);
    mPlug.MarkOutputsConnected(nOutputs, mPlug.NOutChannels() - nOutputs, false);
    mPlug.BindOutputs(0, mPlug.NOutChannels(), outPtrs.data());
    if (bypass)
        mPlug.PassThroughBlock(frames);
    else
        mPlug.RunProcessBlock(frames);
    if (mTransport && mTransport->playing)
        mTransport->samplePosition += frames;
    return out;
}

std::vector<std::vector<float>> TestHost::Process(const std::vector<std::vector<float>>& in, int nOutputs,
                                                  bool bypass)
{
    return Run(in, nOutputs, bypass);
}

std::vector<std::vector<double>> TestHost::ProcessDouble(const std::vector<std::vector<double>>& in,
                                                         int nOutputs, bool bypass)
{
    return Run(in, nOutputs, bypass);
}

std::vector<std::vector<double>> TestHost::ProcessInBlocks(const std::vector<std::vector<double>>& in,
                                                           int nOutputs, int blockFrames, bool bypass)
{
    assert(blockFrames > 0);
    const size_t total = in.empty() ? 0 : in[0].size();
    std::vector<std::vector<double>> out(static_cast<size_t>(std::max(nOutputs, 0)));
    std::vector<std::vector<double>> block(in.size());
    for (size_t start = 0; start < total; start += static_cast<size_t>(blockFrames))
    {
        const size_t n = std::min(total - start, static_cast<size_t>(blockFrames));
        for (size_t c = 0; c < in.size(); ++c)
            block[c].assign(in[c].begin() + static_cast<std::ptrdiff_t>(start),
                            in[c].begin() + static_cast<std::ptrdiff_t>(start + n));
        const auto result = ProcessDouble(block, nOutputs, bypass);
        for (size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), result[c].begin(), result[c].end());
    }
    return out;
}
