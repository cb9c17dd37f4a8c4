#pragma once

#include <array>
#include <vector>

#include "framework/IEffectBase.h"

// Stands in for the plug-in class behind a test bundle: the same layouts and
// parameters, with a plain delay of LatencyFrames() instead of the engine
// (silent while the transport is stopped), and a record of what the adapter
// did to it. Fixed-size records, so that processing allocates nothing.
class TestDelayPlugin : public IEffectBase
{
public:
    static constexpr int kMaxDelay = 2048;
    static constexpr int kLogSize = 256;

    struct ParamEvent
    {
        int index;
        double value;  // plain value after the change
    };

    TestDelayPlugin();
    ~TestDelayPlugin() override;

    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    void PrepareProcessing() override;
    void RestartProcessing() noexcept override;
    void ParameterChanged(int index) override;

    // The most recently constructed instance that still exists, or null.
    static TestDelayPlugin* Last();

    int resets = 0;
    int blocks = 0;
    int largestBlock = 0;
    int smallestBlock = 0;  // 0 until a block ran
    TransportInfo lastTransport;
    std::array<ParamEvent, kLogSize> paramLog{};
    int paramEvents = 0;
    std::array<int, kLogSize> blockLengths{};  // first kLogSize calls

private:
    std::vector<double> mRing;  // kMaxDelay frames
    int mWrite = 0;
};
