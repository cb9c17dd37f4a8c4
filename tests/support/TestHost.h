#pragma once

#include <vector>

#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "framework/ITransportSource.h"
#include "framework/TransportInfo.h"

// Transport a test reports to the plug-in under test, installed with
// TestHost::AttachTransport. It moves on by each run's frames while it plays.
struct TestTransport : public ITransportSource
{
    bool FillTransport(TransportInfo& info) override
    {
        info.playing = playing;
        info.samplePosition = samplePosition;
        return true;
    }
    void Advance(int frames, double) override
    {
        if (playing)
            samplePosition += frames;
    }

    bool playing = true;
    double samplePosition = 0.0;
};

// Plays a host adapter's role on a constructed plug-in through the driver: at
// construction it names the host and prepares at the rate with blockSize as
// the largest piece; Process then runs one host run.
class TestHost
{
public:
    explicit TestHost(IEffectBase& plug, double sampleRate = 44100.0, int blockSize = 1024,
                      const char* hostName = "ProTools", ApiKind api = ApiKind::kAax);
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The host initialising the effect again: new rate, prepared again.
    void Initialize(double sampleRate);
    // Becomes the plug-in's transport (unless its class answers FillTimeInfo
    // itself); null detaches it. Must outlive its use.
    void AttachTransport(TestTransport* transport);

    // One host run: in.size() input channels of equal length, nOutputs
    // outputs. Announcing fewer channels than the plug-in has cuts its channel
    // lists for good, as a host does. A run longer than the block size reaches
    // the plug-in in pieces.
    std::vector<std::vector<float>> Process(const std::vector<std::vector<float>>& in, int nOutputs,
                                            bool bypass = false);
    std::vector<std::vector<double>> ProcessDouble(const std::vector<std::vector<double>>& in, int nOutputs,
                                                   bool bypass = false);
    // A whole signal cut into runs of blockFrames (the last one shorter), joined again.
    std::vector<std::vector<double>> ProcessInBlocks(const std::vector<std::vector<double>>& in, int nOutputs,
                                                     int blockFrames, bool bypass = false);

    IEffectBase& Plug() { return mPlug; }
    IEffectDriver& Driver() { return mDriver; }

private:
    template <typename Sample>
    std::vector<std::vector<Sample>> Run(const std::vector<std::vector<Sample>>& in, int nOutputs, bool bypass);

    IEffectBase& mPlug;
    IEffectDriver mDriver;
    int mBlockSize;
};
