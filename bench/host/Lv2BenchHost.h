#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

// A minimal LV2 host for measurement: lilv finds the bundle and opens the
// module, the host offers urid:map and options (maxBlockLength), and every
// instance gets its own port memory, as a host gives each track its own.
// One thread only.
class Lv2BenchHost
{
public:
    // Throws std::runtime_error with a one-line message when the bundle or plug-in is missing.
    Lv2BenchHost(const std::string& bundleDir, const std::string& uri);
    ~Lv2BenchHost();
    Lv2BenchHost(const Lv2BenchHost&) = delete;
    Lv2BenchHost& operator=(const Lv2BenchHost&) = delete;

    class Instance
    {
    public:
        ~Instance();
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        float& Control(const std::string& symbol);
        // Audio thread of the measurement: one host run of `frames` (≤ the host's maximum).
        void Run(uint32_t frames) { lilv_instance_run(mInstance, frames); }
        float* In() { return mIn.data(); }
        float* Out(int channel) { return mOut[channel].data(); }

    private:
        friend class Lv2BenchHost;
        Instance() = default;

        LilvInstance* mInstance = nullptr;
        std::vector<std::string> mSymbols;
        std::vector<float> mControls;  // one per port; only control ports are connected to theirs
        std::vector<float> mIn;
        std::vector<float> mOut[2];
        std::vector<uint64_t> mSequence;  // an empty atom sequence on the control port, 8-byte aligned
    };

    // Instantiates and activates an instance with buffers of maxFrames; null when the plug-in refuses.
    std::unique_ptr<Instance> Create(double rate, int maxFrames, uint32_t seed);

private:
    static LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri);
    LV2_URID Urid(const char* uri);

    LilvWorld* mWorld = nullptr;
    const LilvPlugin* mPlugin = nullptr;
    std::vector<std::string> mUris;
    LV2_URID_Map mMap{};
    LV2_Feature mMapFeature{};
    int32_t mMaxBlockLength = 0;
    LV2_Options_Option mOptions[2]{};
    LV2_Feature mOptionsFeature{};
    const LV2_Feature* mFeatures[3]{};
};
