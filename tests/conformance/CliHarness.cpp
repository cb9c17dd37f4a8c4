// The command-line renderer as a library: OfflineRenderer over an in-process
// instance, given what `cirrane render --raw --block N --automation ...
// --state ... --hrtf FILE` gives it. A render cannot be resumed, so each
// Process renders the whole input so far again and hands back the new frames
// (the output up to a frame depends only on what came before it).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/StateBuffer.h"
#include "tests/conformance/HostHarness.h"
#include "tools/cirrane/OfflineRenderer.h"

namespace
{
class CliHarness : public HostHarness
{
public:
    explicit CliHarness(const HarnessConfig& config) : mConfig(config)
    {
        mBlock = config.calls.empty() ? 1024 : config.calls.front();
        EXPECT_TRUE(config.calls.size() <= 1) << "the renderer's calls all have its block size";
        mHistory.resize(static_cast<size_t>(config.inputs));
    }

    // Before any input, the latency the render starts with; after, the
    // plug-in's at the end of the input so far (a Quality switch changes it),
    // as the other hosts report it.
    int ReportedLatency() override
    {
        if (mLatency < 0)
        {
            std::unique_ptr<IEffectBase> plug;
            mLatency = Prepared(plug)->Latency();
        }
        return mLatency;
    }

    void SetParameter(HostParam param, double plain) override
    {
        static const AutomationEvent::Target kTargets[] = {
            AutomationEvent::Target::kAzimuth, AutomationEvent::Target::kElevation,
            AutomationEvent::Target::kWidth,   AutomationEvent::Target::kGain,
            AutomationEvent::Target::kQuality, AutomationEvent::Target::kDiffuseEq};
        Add(kTargets[static_cast<int>(param)], plain);
    }

    void SetBypass(bool bypassed) override { Add(AutomationEvent::Target::kBypass, bypassed ? 1.0 : 0.0); }
    bool HasTransport() const override { return false; }
    void SetPlaying(bool) override {}

    Signal Process(const Signal& in, long*) override
    {
        const size_t from = mHistory.front().size();
        for (size_t c = 0; c < mHistory.size(); ++c)
            mHistory[c].insert(mHistory[c].end(), in[c].begin(), in[c].end());
        std::unique_ptr<IEffectBase> plug;
        const Signal all = RenderHistory(plug);
        mLatency = plug->LatencyFrames();
        Signal out(2);
        for (size_t c = 0; c < 2; ++c)
            out[c].assign(all[c].begin() + static_cast<std::ptrdiff_t>(from), all[c].end());
        return out;
    }

    // What --save-state writes (the driver's state: the values, then the
    // chosen file's record), taken after the render so far, so that it holds
    // the automation's last values.
    std::vector<uint8_t> SaveState() override
    {
        std::unique_ptr<IEffectBase> plug;
        RenderHistory(plug);
        StateBuffer state;
        EXPECT_TRUE(plug->SaveState(state));
        return std::vector<uint8_t>(state.Data(), state.Data() + state.Size());
    }

    void RestoreState(const std::vector<uint8_t>& state) override
    {
        mSettings.state = state;
        mSettings.haveState = true;
    }

    // --hrtf: chosen after the state, before the first block.
    void ChooseHrtfFile(const std::string& path) override
    {
        EXPECT_TRUE(mHistory.front().empty()) << "the renderer chooses its HRTF file before its first block";
        mSettings.hrtf = path;
    }

private:
    void Add(AutomationEvent::Target target, double value)
    {
        const int64_t frame = static_cast<int64_t>(mHistory.front().size());
        // The renderer applies an event before the block that holds its frame.
        EXPECT_EQ(frame % mBlock, 0) << "an automation point inside a block of the renderer";
        mSettings.automation.push_back({frame, target, value, static_cast<int>(mSettings.automation.size()) + 2});
    }

    std::unique_ptr<OfflineRenderer> Prepared(std::unique_ptr<IEffectBase>& plug)
    {
        PlatformContext platform;
        platform.resourceSearchPath = ResourceFolder();
        plug = CreateCirrane(platform);
        auto renderer = std::make_unique<OfflineRenderer>(*plug);
        RenderSettings settings = mSettings;
        settings.blockSize = mBlock;
        settings.raw = true;
        renderer->Prepare(settings, mConfig.inputs, static_cast<int>(mConfig.rate));
        return renderer;
    }

    Signal RenderHistory(std::unique_ptr<IEffectBase>& plug)
    {
        const std::unique_ptr<OfflineRenderer> renderer = Prepared(plug);
        const int64_t total = static_cast<int64_t>(mHistory.front().size());
        int64_t read = 0;
        Signal out(2);
        const bool ok = renderer->Render(
            total,
            [&](double* const* channels, int64_t frames) {
                const int64_t n = std::min(frames, total - read);
                for (size_t c = 0; c < mHistory.size(); ++c)
                    for (int64_t i = 0; i < n; ++i)
                        channels[c][i] = mHistory[c][static_cast<size_t>(read + i)];
                read += n;
                return n;
            },
            [&](const double* const* channels, int64_t frames) {
                for (size_t c = 0; c < 2; ++c)
                    for (int64_t i = 0; i < frames; ++i)
                        out[c].push_back(static_cast<float>(channels[c][i]));
                return true;
            });
        EXPECT_TRUE(ok);
        return out;
    }

    HarnessConfig mConfig;
    int mBlock = 1024;
    int mLatency = -1;
    RenderSettings mSettings;
    Signal mHistory;
};
}  // namespace

HostRow CliRow()
{
    HostRow row;
    row.name = "Cli";
    row.create = [](const HarnessConfig& config) { return std::make_unique<CliHarness>(config); };
    row.variableCalls = false;
    row.noAllocationCount =
        "an offline renderer, not a real-time host: its blocks are free to allocate (its file reader and writer do)";
    row.preparedPiece = [](int call) { return call; };  // --block
    return row;
}
