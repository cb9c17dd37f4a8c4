#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "framework/IEffectBase.h"
#include "tests/framework/DispatchSteps.h"
#include "framework/MakeFourCC.h"
#include "tests/support/TestHost.h"

namespace
{
// Writes, at every frame, the sum of its parameters read afresh: a change that
// landed inside a block would show as two different values in one output.
class ParamReadingBase : public IEffectBase
{
public:
    ParamReadingBase()
        : IEffectBase(3, "1-2-0 2-2-0", 1, "Reader", "", "Test", 0x10000, MakeFourCC("tst1"), MakeFourCC("Test"), 64,
                      false, ApiKind::kAax)
    {
        for (int i = 0; i < ParamCount(); ++i)
            ParamAt(i)->SetupDouble("P", "", "", 0, 0, 100, 0.1);
    }

    void ProcessBlock(double**, double** outputs, int nFrames) override
    {
        CheckTransportStart();
        for (int c = 0; c < 2; ++c)
        {
            if (!OutputConnected(c) || !outputs[c])
                continue;
            for (int t = 0; t < nFrames; ++t)
            {
                double sum = 0.0;
                for (int i = 0; i < ParamCount(); ++i)
                    sum += ParamAt(i)->Value();
                outputs[c][t] = sum;
            }
        }
    }

    void ParameterChanged(int) override { ++changes; }
    void RestartProcessing() noexcept override { ++resets; }

    int changes = 0;  // under the mutex only
    int resets = 0;
};
}

// Host threads automate the parameters and save and restore the state while
// the audio thread renders blocks: every block sees one set of values throughout.
TEST(ThreadSafety, HostUpdatesAndStateWhileRendering)
{
    ParamReadingBase plug;
    TestHost host(plug, 48000.0, 64);
    TestTransport transport;
    host.AttachTransport(&transport);

    constexpr int kBlocks = 1500;
    constexpr int kUpdates = 1500;
    std::atomic<bool> inconsistent{false};
    std::atomic<bool> badState{false};

    std::thread render([&] {
        const std::vector<float> silence(64, 0.0f);
        // Bypass in stretches; a block is checked once the crossfade into
        // processing (kBypassFadeFrames) is over.
        constexpr int kStretch = 3 * IEffectBase::kBypassFadeFrames / 64;
        for (int b = 0; b < kBlocks; ++b)
        {
            const bool bypass = (b / kStretch) % 3 == 2;
            const auto out = host.Process({silence}, 2, bypass);
            if (bypass || (b / kStretch > 0 && b % kStretch < IEffectBase::kBypassFadeFrames / 64))
                continue;
            for (const auto& channel : out)
                for (float v : channel)
                    if (v != out[0][0] || !std::isfinite(v))
                        inconsistent = true;
        }
    });

    std::thread hostThread([&] {
        for (int k = 0; k < kUpdates; ++k)
            for (int i = 0; i < 3; ++i)
                DispatchSteps(plug).SetParameterNormalized(i, ((k + i) % 101) / 100.0);
    });

    // State calls come on yet another host thread.
    std::thread stateThread([&] {
        for (int k = 0; k < kUpdates / 10; ++k)
        {
            StateBuffer state;
            if (!plug.SaveState(state) || state.Size() != 24)
                badState = true;
            plug.StateEquals(state, 0);
            if (k % 10 == 5)
                DispatchSteps(plug).RestoreState(state);
        }
    });

    render.join();
    hostThread.join();
    stateThread.join();
    EXPECT_FALSE(inconsistent);
    EXPECT_FALSE(badState);
    std::lock_guard lock(plug.Mutex());
    EXPECT_GE(plug.changes, 3 * kUpdates);
    EXPECT_EQ(plug.resets, 2) << "initialisation and the first playing block";
}
