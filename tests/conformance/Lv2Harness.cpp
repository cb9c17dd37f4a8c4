// The shipped LV2 bundle as Debian's lilv loads it (lilv opens the module),
// with what a usual host offers: urid:map, log, a worker that works at once
// (as hosts do offline), and an atom sequence on the control port that
// carries the transport as time:Position and the chosen HRTF file as a
// patch:Set. The state is lilv's, as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>

#include "description/CirraneDescription.h"
#include "tests/conformance/HostHarness.h"
#include "tests/host/lv2/LilvHost.h"
#include "tests/support/AllocationCounter.h"

namespace
{
const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;

// Loaded once per test binary, as a host's scan does.
LilvBundle& Bundle()
{
    static LilvBundle bundle(kBundle);
    return bundle;
}

class Lv2Harness : public HostHarness
{
public:
    explicit Lv2Harness(const HarnessConfig& config)
        : mCalls(config.calls.empty() ? std::vector<int>{1024} : config.calls),
          mPlugin(Bundle().Plugin(CIRRANE_LV2_URI_PREFIX + std::string(config.inputs == 1 ? "mono" : "stereo"))),
          mInputs(config.inputs)
    {
        if (mPlugin == nullptr)
            throw std::runtime_error("the bundle does not describe the plug-in");
        mInstance = lilv_plugin_instantiate(mPlugin, config.rate, mFeatures.Features());
        if (mInstance == nullptr)
            throw std::runtime_error("lilv could not instantiate the plug-in");
        mDriver = std::make_unique<Lv2Driver>(lilv_instance_get_descriptor(mInstance),
                                              lilv_instance_get_handle(mInstance), config.inputs, &mEvents);
        // The Quality a new instance of the other hosts has (the LV2 port
        // defaults to Classic, for sessions of the first versions).
        *mDriver->Param(static_cast<int>(HostParam::kQuality)) =
            static_cast<float>(kCirraneParams[CirraneParam::kQuality].defaultValue);
        mDriver->AttachWorker(mFeatures.Worker());
        mDriver->Activate();
    }

    ~Lv2Harness() override
    {
        mDriver.reset();
        lilv_instance_free(mInstance);
    }

    int ReportedLatency() override
    {
        // The latency port is written by a run; a host that has not run yet runs one of no frames.
        if (mDriver->latency < 0.0f)
            Process(Signal(static_cast<size_t>(mInputs)), nullptr);
        return static_cast<int>(mDriver->latency);
    }

    void SetParameter(HostParam param, double plain) override
    {
        *mDriver->Param(static_cast<int>(param)) = static_cast<float>(plain);
    }

    void SetBypass(bool bypassed) override { mDriver->enabled = bypassed ? 0.0f : 1.0f; }
    bool HasTransport() const override { return true; }

    void SetPlaying(bool playing) override
    {
        mSpeed = playing ? 1.0f : 0.0f;
        mSpeedPending = true;
    }

    Signal Process(const Signal& in, long* allocations) override
    {
        const size_t total = in.front().size();
        Signal out(2, std::vector<float>(total, 0.0f));
        std::vector<const float*> ins(static_cast<size_t>(mInputs));
        float* outs[2] = {};
        for (size_t done = 0; done < total || total == 0;)
        {
            const size_t n = std::min(total - done, static_cast<size_t>(mCalls[mCall++ % mCalls.size()]));
            if (mSpeedPending)
                mEvents.AddPosition(0, mSpeed, mFrame);
            mSpeedPending = false;
            for (int c = 0; c < mInputs; ++c)
                ins[static_cast<size_t>(c)] = in[static_cast<size_t>(c)].data() + done;
            outs[0] = out[0].data() + done;
            outs[1] = out[1].data() + done;
            if (allocations != nullptr)
                AllocationCounter::Arm();
            mDriver->Run(ins.data(), outs, static_cast<uint32_t>(n));
            if (allocations != nullptr)
                *allocations += AllocationCounter::Disarm();
            done += n;
            if (mSpeed > 0.0f)
                mFrame += static_cast<int64_t>(n);
            if (total == 0)
                break;
        }
        return out;
    }

    // lilv's state of the instance (the control port values and the
    // plug-in's own properties: the chosen file's path) as Turtle text.
    // Without a state folder lilv keeps the path absolute (and says so on stderr).
    std::vector<uint8_t> SaveState() override
    {
        LilvState* state = lilv_state_new_from_instance(mPlugin, mInstance, mFeatures.Map(), nullptr, nullptr, nullptr,
                                                        nullptr, &GetPortValue, this, 0, mFeatures.Features());
        if (state == nullptr)
            throw std::runtime_error("lilv made no state of the instance");
        char* text =
            lilv_state_to_string(Bundle().World(), mFeatures.Map(), mFeatures.Unmap(), state, kStateUri, nullptr);
        lilv_state_free(state);
        if (text == nullptr)
            throw std::runtime_error("lilv wrote no text of the state");
        std::vector<uint8_t> bytes(text, text + std::strlen(text));
        lilv_free(text);
        return bytes;
    }

    // lilv's restore: the plug-in's properties (it loads the file at once),
    // then the port values into the host's port memory.
    void RestoreState(const std::vector<uint8_t>& state) override
    {
        const std::string text(state.begin(), state.end());
        LilvState* restored = lilv_state_new_from_string(Bundle().World(), mFeatures.Map(), text.c_str());
        if (restored == nullptr)
            throw std::runtime_error("lilv cannot read the state");
        lilv_state_restore(restored, mInstance, &SetPortValue, this, 0, mFeatures.Features());
        lilv_state_free(restored);
    }

    // A patch:Set of the file property in a run of no frames: the worker
    // loads the file inside it, and the notify port tells the outcome.
    void ChooseHrtfFile(const std::string& path) override
    {
        const std::string property = CIRRANE_LV2_URI_PREFIX "hrtfFile";
        mEvents.AddPatchSet(0, property, path);
        const float* ins[2] = {};
        float* outs[2] = {};
        mDriver->Run(ins, outs, 0);
        EXPECT_EQ(mFeatures.Worker()->Scheduled(), ++mChoices);
        EXPECT_EQ(mDriver->LastNotified(property).value, path);
        EXPECT_EQ(mDriver->LastNotified(CIRRANE_LV2_URI_PREFIX "hrtfMessage").value, "") << "the file was refused";
    }

private:
    float* Port(const std::string& symbol)
    {
        for (int i = 0; i < kCirraneUserParams; ++i)
            if (symbol == kCirraneParams[i].symbol)
                return mDriver->Param(i);
        if (symbol == "enabled")
            return &mDriver->enabled;
        return nullptr;
    }

    static const void* GetPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* harness = static_cast<Lv2Harness*>(self);
        const float* port = harness->Port(symbol);
        EXPECT_NE(port, nullptr) << "lilv asked for port " << symbol;
        *size = port != nullptr ? sizeof(float) : 0;
        *type = port != nullptr ? harness->mFeatures.Urid(LV2_ATOM__Float) : 0;
        return port;
    }

    static void SetPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto* harness = static_cast<Lv2Harness*>(self);
        float* port = harness->Port(symbol);
        if (port != nullptr && type == harness->mFeatures.Urid(LV2_ATOM__Float) && size == sizeof(float))
            std::memcpy(port, value, sizeof(float));
        else
            ADD_FAILURE() << "no input control port of a float for " << symbol;
    }

    static constexpr char kStateUri[] = "urn:cirrane:conformance:state";

    std::vector<int> mCalls;
    size_t mCall = 0;
    const LilvPlugin* mPlugin;
    int mInputs;
    Lv2TestFeatures mFeatures{true, 0, Lv2WorkerMode::kSynchronous};
    TransportEvents mEvents{mFeatures};
    LilvInstance* mInstance = nullptr;
    std::unique_ptr<Lv2Driver> mDriver;
    float mSpeed = 1.0f;
    bool mSpeedPending = false;
    int64_t mFrame = 0;
    int mChoices = 0;  // files chosen, each one request to the worker
};
}  // namespace

HostRow Lv2Row()
{
    HostRow row;
    row.name = "Lv2";
    row.create = [](const HarnessConfig& config) { return std::make_unique<Lv2Harness>(config); };
    row.preparedPiece = [](int) { return 1023; };  // the adapter cuts runs into pieces under one engine block
    return row;
}

std::string ResourceFolder()
{
    return kBundle + "/resources";
}
