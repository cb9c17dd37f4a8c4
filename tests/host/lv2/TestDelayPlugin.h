#pragma once

#include <array>
#include <mutex>
#include <string>
#include <thread>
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

    // The data file a user chooses, under the plug-in's contract: an existing
    // file plays (its name shown), one that holds "refuse" is refused (what
    // plays stays chosen), a missing one plays the shipped data and stays
    // chosen; problems go to the host's log. Each call is recorded with the
    // thread it came on.
    std::string ChooseFile(const std::string& path) override;
    FileChoice ChosenFile() const override;
    bool TakesFiles() const override { return true; }
    struct FileCall
    {
        std::string path;
        std::thread::id thread;
    };
    std::vector<FileCall> FileCalls() const;
    static constexpr const char* kShippedName = "shipped set";
    // While held, ChooseFile waits at its start, before it allocates: a test
    // can count what the audio thread allocates apart from the loading
    // thread. Any thread.
    static void HoldFileLoads(bool held);

    // The most recently constructed instance that still exists, or null.
    static TestDelayPlugin* Last();

    // When > 0, the latency at Quality High: a Quality change then changes the
    // latency while the host runs, as the engine's does. Set before the first run.
    int highQualityLatency = 0;

    int resets = 0;
    int blocks = 0;
    int largestBlock = 0;
    int smallestBlock = 0;  // 0 until a block ran
    TransportInfo lastTransport;
    std::array<ParamEvent, kLogSize> paramLog{};
    int paramEvents = 0;
    std::array<int, kLogSize> blockLengths{};  // first kLogSize calls

private:
    int CurrentLatency() const;

    std::vector<double> mRing;  // kMaxDelay frames
    int mWrite = 0;
    mutable std::mutex mFileMutex;
    FileChoice mChoice;
    std::vector<FileCall> mFileCalls;
};
