#include "host/lv2/Lv2PluginFactory.h"

#include "framework/IEffectBase.h"

std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext& platform)
{
    return CreateCirrane(platform);
}
