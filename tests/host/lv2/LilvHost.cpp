/*
 * Hosts the plug-ins through lilv for the tests: it loads one bundle into a world, makes instances
 * from it, and saves and restores their state. The world owns the plug-in descriptions, so a
 * LilvBundle must outlive the instances made from it. An instance hands its descriptor and handle
 * to an Lv2Driver, whose port memory holds the parameter values. Saving and restoring reach that
 * memory by port symbol through two callbacks, and both use the same features' URID map, so type
 * numbers agree.
 */
#include "tests/host/lv2/LilvHost.h"

#include <cstring>

#include <lv2/atom/atom.h>

#include "description/CirraneDescription.h"

LilvBundle::LilvBundle(const std::string& bundleDir) : mWorld(lilv_world_new())
{
    // A bundle URI must end in a slash: without it the last folder name would be dropped when
    // manifest.ttl is resolved against the URI.
    std::string dir = bundleDir;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    LilvNode* uri = lilv_new_file_uri(mWorld, nullptr, dir.c_str());
    lilv_world_load_bundle(mWorld, uri);
    lilv_node_free(uri);
}

LilvBundle::~LilvBundle()
{
    // Nodes belong to their world and must be freed before it.
    for (LilvNode* n : mNodes)
        lilv_node_free(n);
    lilv_world_free(mWorld);
}

const LilvPlugin* LilvBundle::Plugin(const std::string& uri) const
{
    LilvNode* node = lilv_new_uri(mWorld, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), node);
    lilv_node_free(node);
    return plugin;
}

const LilvNode* LilvBundle::Node(const char* uri)
{
    // Each call adds a node, also for a URI asked for before. The vector holds pointers, so nodes
    // handed out earlier stay valid when it grows.
    mNodes.push_back(lilv_new_uri(mWorld, uri));
    return mNodes.back();
}

LilvPluginInstance::LilvPluginInstance(const LilvPlugin* plugin, double rate, Lv2TestFeatures& features,
                                       TransportEvents* events)
    : mPlugin(plugin), mFeatures(&features)
{
    // A null plug-in or a refusal by lilv leaves both mInstance and mDriver null; Ok() is then
    // false and Driver() must not be used.
    if (plugin == nullptr)
        return;
    mInstance = lilv_plugin_instantiate(plugin, rate, features.Features());
    if (mInstance == nullptr)
        return;
    const LilvNode* uri = lilv_plugin_get_uri(plugin);
    const bool mono = std::string(lilv_node_as_uri(uri)).ends_with("mono");
    mDriver = std::make_unique<Lv2Driver>(lilv_instance_get_descriptor(mInstance), lilv_instance_get_handle(mInstance),
                                          mono ? 1 : 2, events);
    mDriver->AttachWorker(features.Worker());
    mDriver->Activate();
}

LilvPluginInstance::~LilvPluginInstance()
{
    // The driver works on the instance's descriptor and handle, so it goes first.
    mDriver.reset();
    if (mInstance != nullptr)
        lilv_instance_free(mInstance);
}

namespace
{
// The driver's port memory of a parameter port, by symbol; null for other ports.
float* ParameterPort(Lv2Driver& driver, const char* symbol)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        if (std::strcmp(kCirraneParams[i].symbol, symbol) == 0)
            return driver.Param(i);
    return nullptr;
}

struct PortValues
{
    Lv2Driver* driver;
    LV2_URID floatType;
};

const void* GetPortValue(const char* symbol, void* context, uint32_t* size, uint32_t* type)
{
    auto* values = static_cast<PortValues*>(context);
    float* port = ParameterPort(*values->driver, symbol);
    *size = port != nullptr ? sizeof(float) : 0;
    *type = port != nullptr ? values->floatType : 0;
    return port;
}

void SetPortValue(const char* symbol, void* context, const void* value, uint32_t size, uint32_t type)
{
    auto* values = static_cast<PortValues*>(context);
    float* port = ParameterPort(*values->driver, symbol);
    // A value of another type or size is ignored and the port keeps what it had.
    if (port != nullptr && type == values->floatType && size == sizeof(float))
        std::memcpy(port, value, sizeof(float));
}
}  // namespace

LilvState* LilvPluginInstance::SaveState(LilvWorld* world, const std::string& dir)
{
    if (mInstance == nullptr)
        return nullptr;
    PortValues values{mDriver.get(), mFeatures->Urid(LV2_ATOM__Float)};
    // With no scratch or copy folder, and dir as both link and save folder, an outside file is
    // linked into the session, not copied.
    LilvState* state = lilv_state_new_from_instance(mPlugin, mInstance, mFeatures->Map(), nullptr, nullptr, dir.c_str(),
                                                    dir.c_str(), &GetPortValue, &values,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    // A state that could not be written is freed here, so the caller gets null and has nothing to
    // release.
    if (state != nullptr &&
        lilv_state_save(world, mFeatures->Map(), mFeatures->Unmap(), state, nullptr, dir.c_str(), "state.ttl") != 0)
    {
        lilv_state_free(state);
        return nullptr;
    }
    return state;
}

void LilvPluginInstance::RestoreState(const LilvState* state)
{
    PortValues values{mDriver.get(), mFeatures->Urid(LV2_ATOM__Float)};
    lilv_state_restore(state, mInstance, &SetPortValue, &values, 0, nullptr);
}

LilvState* LoadLilvState(LilvWorld* world, Lv2TestFeatures& features, const std::string& dir)
{
    return lilv_state_new_from_file(world, features.Map(), nullptr, (dir + "/state.ttl").c_str());
}
