/*
 * Feeds test signals through a plug-in by way of the driver. The constructor prepares the driver,
 * and each processing call ends in Run, which turns the channel vectors into pointer arrays,
 * announces the channel counts and then processes. ProcessInBlocks makes repeated calls on the
 * same driver, so whatever state the plug-in keeps carries over from one block to the next.
 */
#include "tests/support/TestHost.h"

#include <algorithm>
#include <cassert>

TestHost::TestHost(IEffectBase& plug, double sampleRate, int blockSize, const char* hostName, ApiKind api)
    : mPlug(plug), mDriver(plug, api, hostName, plug.VendorVersion()), mBlockSize(blockSize)
{
    // Called from the body because it reads mDriver and mBlockSize, which the initialiser list has
    // set by then.
    Initialize(sampleRate);
}

void TestHost::Initialize(double sampleRate)
{
    // The channel counts are read from the plug-in at each call, while the block size stays the
    // one given at construction.
    mDriver.Prepare(sampleRate, mBlockSize, mPlug.NInChannels(), mPlug.NOutChannels());
}

void TestHost::AttachTransport(TestTransport* transport)
{
    mDriver.SetTransport(transport);
}

template <typename Sample>
std::vector<std::vector<Sample>> TestHost::Run(const std::vector<std::vector<Sample>>& in, int nOutputs, bool bypass)
{
    const int frames = in.empty() ? 0 : static_cast<int>(in[0].size());
    std::vector<const Sample*> inPtrs;
    for (const auto& channel : in)
    {
        // The first channel sets the frame count for all of them, so the others must be just as
        // long.
        assert(static_cast<int>(channel.size()) == frames);
        inPtrs.push_back(channel.data());
    }
    std::vector<std::vector<Sample>> out(static_cast<size_t>(std::max(nOutputs, 0)),
                                         std::vector<Sample>(static_cast<size_t>(frames), Sample(0)));
    // Taken once out has its full size; resizing a channel after this would leave its pointer
    // dangling.
    std::vector<Sample*> outPtrs;
    outPtrs.reserve(out.size());
    for (auto& channel : out)
        outPtrs.push_back(channel.data());

    // Announced before every run, so the counts may differ between calls, and the pointer arrays
    // given to Process match them.
    mDriver.ConnectChannels(static_cast<int>(in.size()), nOutputs);
    mDriver.Process(inPtrs.data(), outPtrs.data(), frames, bypass);
    return out;
}

std::vector<std::vector<float>> TestHost::Process(const std::vector<std::vector<float>>& in, int nOutputs, bool bypass)
{
    return Run(in, nOutputs, bypass);
}

std::vector<std::vector<double>> TestHost::ProcessDouble(const std::vector<std::vector<double>>& in, int nOutputs,
                                                         bool bypass)
{
    return Run(in, nOutputs, bypass);
}

std::vector<std::vector<double>> TestHost::ProcessInBlocks(const std::vector<std::vector<double>>& in, int nOutputs,
                                                           int blockFrames, bool bypass)
{
    assert(blockFrames > 0);
    const size_t total = in.empty() ? 0 : in[0].size();
    std::vector<std::vector<double>> out(static_cast<size_t>(std::max(nOutputs, 0)));
    std::vector<std::vector<double>> block(in.size());
    // 2500 frames with blockFrames 1024 make runs at 0, 1024 and 2048, the last 452 long. Without
    // input channels total is 0, so nothing runs and the output channels come back empty.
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
