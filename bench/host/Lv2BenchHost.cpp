/*
 * Loads one LV2 plug-in through lilv and creates activated instances of it whose ports are already
 * connected to buffers. The constructor finds the plug-in and builds the feature list; Create then
 * instantiates, fills the input with noise and connects the ports, after which the caller changes
 * control values and runs the instance. The URI table, the block-length option and the feature
 * list belong to the host, and the plug-in receives pointers to them. The host must therefore stay
 * at one address and outlive its instances.
 */
#include "bench/host/Lv2BenchHost.h"

#include <algorithm>
#include <stdexcept>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

Lv2BenchHost::Lv2BenchHost(const std::string& bundleDir, const std::string& uri) : mWorld(lilv_world_new())
{
    std::string dir = bundleDir;
    // lilv expects a bundle URI to end in a slash.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    LilvNode* bundle = lilv_new_file_uri(mWorld, nullptr, dir.c_str());
    lilv_world_load_bundle(mWorld, bundle);
    lilv_node_free(bundle);
    LilvNode* node = lilv_new_uri(mWorld, uri.c_str());
    mPlugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), node);
    lilv_node_free(node);
    if (mPlugin == nullptr)
    {
        // The destructor does not run when a constructor throws, so the world is freed here. The
        // plug-in pointer belongs to the world and is not freed separately.
        lilv_world_free(mWorld);
        throw std::runtime_error("no plug-in " + uri + " in " + bundleDir);
    }

    mMap = {this, &Lv2BenchHost::MapUri};
    mMapFeature = {LV2_URID__map, &mMap};
    // Holds the address of mMaxBlockLength, not a copy, so Create can change the value for each
    // instance. The zeroed entry after it ends the list, as the null pointer ends mFeatures.
    mOptions[0] = {LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), Urid(LV2_ATOM__Int),
                   &mMaxBlockLength};
    mOptions[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mOptionsFeature = {LV2_OPTIONS__options, mOptions};
    mFeatures[0] = &mMapFeature;
    mFeatures[1] = &mOptionsFeature;
    mFeatures[2] = nullptr;
}

Lv2BenchHost::~Lv2BenchHost()
{
    lilv_world_free(mWorld);
}

LV2_URID Lv2BenchHost::MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2BenchHost*>(handle)->Urid(uri);
}

// Maps a URI to its index in mUris plus one, because LV2 reserves 0 for "no URID": index 4 gives
// 5. Entries must not be removed or reordered, since the plug-in may keep the numbers it was
// given.
LV2_URID Lv2BenchHost::Urid(const char* uri)
{
    const auto it = std::find(mUris.begin(), mUris.end(), uri);
    if (it != mUris.end())
        return static_cast<LV2_URID>(it - mUris.begin()) + 1;
    mUris.emplace_back(uri);
    return static_cast<LV2_URID>(mUris.size());
}

std::unique_ptr<Lv2BenchHost::Instance> Lv2BenchHost::Create(double rate, int maxFrames, uint32_t seed)
{
    // Must come before instantiation, when the plug-in can read it through the options.
    mMaxBlockLength = maxFrames;
    std::unique_ptr<Instance> in(new Instance());
    in->mInstance = lilv_plugin_instantiate(mPlugin, rate, mFeatures);
    if (in->mInstance == nullptr)
        return nullptr;

    in->mIn.resize(static_cast<size_t>(maxFrames));
    for (auto& out : in->mOut)
        out.assign(static_cast<size_t>(maxFrames), 0.0f);
    // White noise at about -10 dBFS, different for each instance.
    uint32_t state = seed * 2654435761u + 1u;
    for (float& s : in->mIn)
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random ones of such a generator. The remaining 24 bits,
        // divided by 2^23, give 0 to just under 2, so samples lie in -0.3 to 0.3: 12582912 gives
        // 1.5 - 1 = 0.5, then 0.15.
        s = 0.3f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    in->mSequence.assign(4, 0);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(in->mSequence.data());
    // A size that covers just the body header means a sequence without events.
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->atom.type = Urid(LV2_ATOM__Sequence);

    LilvNode* audio = lilv_new_uri(mWorld, LILV_URI_AUDIO_PORT);
    LilvNode* control = lilv_new_uri(mWorld, LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri(mWorld, LILV_URI_INPUT_PORT);
    LilvNode* atomPort = lilv_new_uri(mWorld, LV2_ATOM__AtomPort);
    const uint32_t ports = lilv_plugin_get_num_ports(mPlugin);
    // One slot per port, so a symbol's index is also its control's index. Sized before connecting,
    // because a later reallocation would leave the plug-in with dangling pointers.
    in->mControls.assign(ports, 0.0f);
    in->mSymbols.resize(ports);
    int audioOut = 0;
    for (uint32_t i = 0; i < ports; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, i);
        in->mSymbols[i] = lilv_node_as_string(lilv_port_get_symbol(mPlugin, port));
        if (lilv_port_is_a(mPlugin, port, control))
        {
            LilvNode* def = nullptr;
            lilv_port_get_range(mPlugin, port, &def, nullptr, nullptr);
            in->mControls[i] = def != nullptr ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            lilv_instance_connect_port(in->mInstance, i, &in->mControls[i]);
        }
        else if (lilv_port_is_a(mPlugin, port, audio))
        {
            // Audio inputs share the one noise buffer; outputs take mOut in port order, up to two.
            if (lilv_port_is_a(mPlugin, port, input))
                lilv_instance_connect_port(in->mInstance, i, in->mIn.data());
            else if (audioOut < 2)
                lilv_instance_connect_port(in->mInstance, i, in->mOut[audioOut++].data());
        }
        else if (lilv_port_is_a(mPlugin, port, atomPort) && lilv_port_is_a(mPlugin, port, input))
        {
            lilv_instance_connect_port(in->mInstance, i, seq);
        }
    }
    lilv_node_free(atomPort);
    lilv_node_free(input);
    lilv_node_free(control);
    lilv_node_free(audio);
    lilv_instance_activate(in->mInstance);
    return in;
}

// mInstance is null when instantiation failed and Create dropped the object.
Lv2BenchHost::Instance::~Instance()
{
    if (mInstance != nullptr)
    {
        lilv_instance_deactivate(mInstance);
        lilv_instance_free(mInstance);
    }
}

// The plug-in reads this very float, so a write takes effect at the next run. Valid as long as the
// instance lives.
float& Lv2BenchHost::Instance::Control(const std::string& symbol)
{
    const auto it = std::find(mSymbols.begin(), mSymbols.end(), symbol);
    if (it == mSymbols.end())
        throw std::runtime_error("the plug-in has no port " + symbol);
    return mControls[static_cast<size_t>(it - mSymbols.begin())];
}
