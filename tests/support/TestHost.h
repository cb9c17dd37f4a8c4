#pragma once

#include <vector>

#include "framework/IEffectBase.h"
#include "framework/ITransportSource.h"
#include "framework/TransportInfo.h"

// Transport a test reports to the plug-in under test, installed with
// TestHost::AttachTransport. TestHost advances the position by each block's
// frames while it plays.
struct TestTransport : public ITransportSource
{
    bool FillTransport(TransportInfo& info) override
    {
        info.playing = playing;
        info.samplePosition = samplePosition;
        return true;
    }

    bool playing = true;
    double samplePosition = 0.0;
};

// Plays a host adapter's role on a constructed plug-in: at construction it
// connects every channel, creates the bypass delay, fixes the block size,
// names the host and initialises at the sample rate; Process then runs one
// host block through the base's dispatch under its mutex.
class TestHost
{
public:
    explicit TestHost(IEffectBase& plug, double sampleRate = 44100.0, int blockSize = 1024,
                      const char* hostName = "ProTools");
    // Detaches an attached transport; the plug-in must still exist.
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The host initialising the effect again: new rate, PrepareProcessing.
    void Initialize(double sampleRate);
    // Becomes the plug-in's transport (unless its class answers FillTimeInfo
    // itself); null detaches it. Must outlive its use.
    void AttachTransport(TestTransport* transport);

    // One host block: in.size() input channels of equal length, nOutputs
    // outputs. Announcing fewer channels than the plug-in has cuts its channel
    // lists for good, as a host does. A block longer than BlockSize() first
    // raises it, as a host announcing a larger maximum would.
    std::vector<std::vector<float>> Process(const std::vector<std::vector<float>>& in, int nOutputs,
                                            bool bypass = false);
    std::vector<std::vector<double>> ProcessDouble(const std::vector<std::vector<double>>& in,
                                                   int nOutputs, bool bypass = false);
    // A whole signal cut into blocks of blockFrames (the last one shorter), joined again.
    std::vector<std::vector<double>> ProcessInBlocks(const std::vector<std::vector<double>>& in,
                                                     int nOutputs, int blockFrames, bool bypass = false);

    IEffectBase& Plug() { return mPlug; }

private:
    template <typename Sample>
    std::vector<std::vector<Sample>> Run(const std::vector<std::vector<Sample>>& in, int nOutputs,
                                         bool bypass);

    IEffectBase& mPlug;
    TestTransport* mTransport = nullptr;
};
