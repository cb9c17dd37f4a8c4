#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>

#include "tests/host/lv2/Lv2TestSupport.h"

// Debian's lilv with one bundle folder loaded, as a host's scan finds it.
class LilvBundle
{
public:
    explicit LilvBundle(const std::string& bundleDir);
    ~LilvBundle();
    LilvBundle(const LilvBundle&) = delete;
    LilvBundle& operator=(const LilvBundle&) = delete;

    LilvWorld* World() const { return mWorld; }
    // Null when the bundle does not describe it.
    const LilvPlugin* Plugin(const std::string& uri) const;
    // A node owned by the bundle object, freed with it.
    const LilvNode* Node(const char* uri);

private:
    LilvWorld* mWorld;
    std::vector<LilvNode*> mNodes;
};

// One instance made by lilv (lilv opens the module), driven by an Lv2Driver,
// with the features' worker attached.
class LilvPluginInstance
{
public:
    // Throws nothing; Ok() says whether lilv could instantiate it.
    LilvPluginInstance(const LilvPlugin* plugin, double rate, Lv2TestFeatures& features, TransportEvents* events);
    ~LilvPluginInstance();
    LilvPluginInstance(const LilvPluginInstance&) = delete;
    LilvPluginInstance& operator=(const LilvPluginInstance&) = delete;

    bool Ok() const { return mInstance != nullptr; }
    Lv2Driver& Driver() { return *mDriver; }
    const LV2_Descriptor* Descriptor() const { return lilv_instance_get_descriptor(mInstance); }
    LV2_Handle Handle() const { return lilv_instance_get_handle(mInstance); }

    // The instance's state as lilv saves a session: the parameter ports'
    // values from the driver and the plug-in's own properties, files outside
    // dir linked into it, written to dir/state.ttl. Null when lilv fails;
    // free with lilv_state_free.
    LilvState* SaveState(LilvWorld* world, const std::string& dir);
    // lilv's restore (its own mapPath and freePath): the plug-in's properties,
    // then the port values into the driver. Main thread, between runs.
    void RestoreState(const LilvState* state);

private:
    const LilvPlugin* mPlugin = nullptr;
    Lv2TestFeatures* mFeatures = nullptr;
    LilvInstance* mInstance = nullptr;
    std::unique_ptr<Lv2Driver> mDriver;
};

// A state lilv saved into dir (dir/state.ttl); null when it cannot be read.
LilvState* LoadLilvState(LilvWorld* world, Lv2TestFeatures& features, const std::string& dir);

// An instance with what a usual host offers: urid:map, options when
// maxBlockLength > 0, an atom sequence on the control port and the notify
// port, and the worker chosen.
struct HostedPlugin
{
    HostedPlugin(const LilvBundle& bundle, const std::string& uri, double rate, int maxBlockLength = 0,
                 Lv2WorkerMode worker = Lv2WorkerMode::kNone)
        : features(true, maxBlockLength, worker),
          events(features),
          instance(bundle.Plugin(uri), rate, features, &events)
    {
    }
    bool Ok() const { return instance.Ok(); }
    Lv2Driver& Driver() { return instance.Driver(); }

    Lv2TestFeatures features;
    TransportEvents events;
    LilvPluginInstance instance;
};
