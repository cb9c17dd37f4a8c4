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

// One instance made by lilv (lilv opens the module), driven by an Lv2Driver.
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

private:
    LilvInstance* mInstance = nullptr;
    std::unique_ptr<Lv2Driver> mDriver;
};

// An instance with what a usual host offers: urid:map, options when
// maxBlockLength > 0, and an atom sequence on the control port.
struct HostedPlugin
{
    HostedPlugin(const LilvBundle& bundle, const std::string& uri, double rate, int maxBlockLength = 0)
        : features(true, maxBlockLength), events(features), instance(bundle.Plugin(uri), rate, features, &events)
    {
    }
    bool Ok() const { return instance.Ok(); }
    Lv2Driver& Driver() { return instance.Driver(); }

    Lv2TestFeatures features;
    TransportEvents events;
    LilvPluginInstance instance;
};
