// The built AAX module through the project's own AAX test host: the effect
// made by its factory, rendered through the component's render procedure,
// parameters set as automation does (normalised from the plug-in's own text
// conversion), the state one chunk, which also carries the chosen HRTF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "description/CirraneDescription.h"
#include "framework/MakeFourCC.h"
#include "framework/StateBuffer.h"
#include "framework/StateFileRecord.h"
#include "tests/conformance/HostHarness.h"
#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/AllocationCounter.h"

namespace
{
constexpr AAX_CTypeID kStateChunk = MakeFourCC("z0de");
constexpr int kMaxHostFrames = 1024;

class AaxHarness : public HostHarness
{
public:
    explicit AaxHarness(const HarnessConfig& config)
        : mInstance(config.inputs - 1, static_cast<float>(config.rate)),
          mCalls(config.calls.empty() ? std::vector<int>{kMaxHostFrames} : config.calls)
    {
        for (int call : mCalls)
            EXPECT_LE(call, kMaxHostFrames) << "the host renders at most 1024 frames a call";
    }

    int ReportedLatency() override { return mInstance.ReportedLatency(); }

    // The plug-in's parameter index + 1 is its identifier. A switch or a
    // choice is set at its value's position (it shows names, not numbers).
    void SetParameter(HostParam param, double plain) override
    {
        const int index = static_cast<int>(param);
        const std::string id = std::to_string(index + 1);
        const CirraneParamSpec& row = kCirraneParams[index];
        const double normalized = row.kind == CirraneParamKind::kDouble ? Normalized(mInstance, id.c_str(), plain)
                                                                        : (plain - row.min) / (row.max - row.min);
        EXPECT_EQ(mInstance.Update(id.c_str(), normalized), AAX_SUCCESS);
    }

    void SetBypass(bool bypassed) override
    {
        EXPECT_EQ(mInstance.Update("MasterBypassID", bypassed ? 1.0 : 0.0), AAX_SUCCESS);
    }

    bool HasTransport() const override { return true; }
    void SetPlaying(bool playing) override { mInstance.Transport().playing = playing; }

    Signal Process(const Signal& in, long* allocations) override
    {
        const size_t total = in.front().size();
        Signal out(2, std::vector<float>(total, 0.0f));
        for (size_t done = 0; done < total;)
        {
            const int frames =
                static_cast<int>(std::min(total - done, static_cast<size_t>(mCalls[mCall++ % mCalls.size()])));
            if (allocations != nullptr)
                AllocationCounter::Arm();
            mInstance.Render(in, out, done, frames);
            if (allocations != nullptr)
                *allocations += AllocationCounter::Disarm();
            done += static_cast<size_t>(frames);
        }
        return out;
    }

    std::vector<uint8_t> SaveState() override
    {
        uint32_t size = 0;
        EXPECT_EQ(mInstance.Effect().GetChunkSize(kStateChunk, &size), AAX_SUCCESS);
        std::vector<uint8_t> record(sizeof(AAX_SPlugInChunk) + size, 0);
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
        chunk->fSize = static_cast<int32_t>(size);
        chunk->fChunkID = kStateChunk;
        EXPECT_EQ(mInstance.Effect().GetChunk(kStateChunk, chunk), AAX_SUCCESS);
        return record;
    }

    void RestoreState(const std::vector<uint8_t>& state) override
    {
        std::vector<uint8_t> record = state;
        EXPECT_EQ(mInstance.Effect().SetChunk(kStateChunk, reinterpret_cast<AAX_SPlugInChunk*>(record.data())),
                  AAX_SUCCESS);
        // The host answers the parameter updates the chunk asked for.
        mInstance.Pump();
    }

    // The host has no file parameter: the path reaches the plug-in as a
    // session's chunk carries it, in the record the plug-in writes after the
    // values of its first versions' parameters, the later values after it.
    void ChooseHrtfFile(const std::string& path) override
    {
        const std::vector<uint8_t> saved = SaveState();
        const auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*>(saved.data());
        StateBuffer current;
        ASSERT_TRUE(current.PutBytes(chunk->fData, chunk->fSize));
        constexpr int kBefore = 8 * kCirraneFileRecordSlot;
        ASSERT_EQ(current.Size(), 8 * kCirraneParamSlots) << "a chunk without a file";
        StateBuffer state;
        ASSERT_TRUE(state.PutBytes(current.Data(), kBefore));
        ASSERT_TRUE(AppendFileRecord(state, path));
        ASSERT_TRUE(state.PutBytes(current.Data() + kBefore, current.Size() - kBefore));
        std::vector<uint8_t> record(sizeof(AAX_SPlugInChunk) + static_cast<size_t>(state.Size()), 0);
        auto* chosen = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
        *chosen = *chunk;
        chosen->fSize = state.Size();
        std::memcpy(chosen->fData, state.Data(), static_cast<size_t>(state.Size()));
        RestoreState(record);
    }

private:
    AaxInstance mInstance;
    std::vector<int> mCalls;
    size_t mCall = 0;
};
}  // namespace

HostRow AaxRow()
{
    HostRow row;
    row.name = "Aax";
    row.create = [](const HarnessConfig& config) { return std::make_unique<AaxHarness>(config); };
    row.maxCall = kMaxHostFrames;
    row.preparedPiece = [](int) { return kMaxHostFrames; };
    return row;
}
