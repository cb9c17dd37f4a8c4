#include "host/lv2/Lv2PluginFactory.h"

#include "framework/IEffectBase.h"

std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext& platform, std::string& refusal)
{
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    // The host's rate was checked before creation: at the instance's own rate
    // only its shipped data can refuse.
    if (const IEffectBase::Refusal problem = plug->RefusalAt(plug->SampleRate()))
    {
        refusal = problem.reason;
        return nullptr;
    }
    return plug;
}
