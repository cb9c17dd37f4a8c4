/*
 * Supplies a TestDelayPlugin wherever the adapter asks for its plug-in.
 */
#include "host/lv2/Lv2PluginFactory.h"

#include "tests/host/lv2/TestDelayPlugin.h"

std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext&, std::string&)
{
    return std::make_unique<TestDelayPlugin>();
}
