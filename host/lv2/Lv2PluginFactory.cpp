/*
 * Makes the Cirrane effect and asks it about its HRTF set; a non-empty problem text becomes the
 * refusal and the effect is destroyed.
 */
#include "host/lv2/Lv2PluginFactory.h"

#include "engine/plugin/Cirrane.h"
#include "framework/IEffectBase.h"

std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext& platform, std::string& refusal)
{
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    if (const std::string& problem = static_cast<const Cirrane&>(*plug).HrtfProblem(); !problem.empty())
    {
        refusal = problem;
        return nullptr;
    }
    return plug;
}
