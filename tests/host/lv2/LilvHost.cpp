#include "tests/host/lv2/LilvHost.h"

LilvBundle::LilvBundle(const std::string& bundleDir) : mWorld(lilv_world_new())
{
    std::string dir = bundleDir;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    LilvNode* uri = lilv_new_file_uri(mWorld, nullptr, dir.c_str());
    lilv_world_load_bundle(mWorld, uri);
    lilv_node_free(uri);
}

LilvBundle::~LilvBundle()
{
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
    mNodes.push_back(lilv_new_uri(mWorld, uri));
    return mNodes.back();
}

LilvPluginInstance::LilvPluginInstance(const LilvPlugin* plugin, double rate, Lv2TestFeatures& features,
                                       TransportEvents* events)
{
    if (plugin == nullptr)
        return;
    mInstance = lilv_plugin_instantiate(plugin, rate, features.Features());
    if (mInstance == nullptr)
        return;
    const LilvNode* uri = lilv_plugin_get_uri(plugin);
    const bool mono = std::string(lilv_node_as_uri(uri)).ends_with("mono");
    mDriver = std::make_unique<Lv2Driver>(lilv_instance_get_descriptor(mInstance), lilv_instance_get_handle(mInstance),
                                          mono ? 1 : 2, events);
    mDriver->Activate();
}

LilvPluginInstance::~LilvPluginInstance()
{
    mDriver.reset();
    if (mInstance != nullptr)
        lilv_instance_free(mInstance);
}
