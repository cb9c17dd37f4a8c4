// The two factories the host calls: the effect instance and its editor bridge.
#include "host/aax/AaxFactories.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <string>

#include "editor/CirraneEditor.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "host/aax/AaxBundle.h"
#include "host/aax/AaxEditorGui.h"
#include "host/aax/IEffectAAX.h"

namespace
{
// The bundle's data folder, found from this module's own file: the module is
// Cirrane.aaxplugin/Contents/<platform>/Cirrane.so, the data Contents/Resources.
std::string BundleResourceFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&CreateCirraneAAX), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    const std::filesystem::path module = std::filesystem::weakly_canonical(info.dli_fname, error);
    return (module.parent_path().parent_path() / kAaxResourcesFolder).string();
}
}  // namespace

IACFUnknown* CreateCirraneAAX()
{
    try
    {
        PlatformContext platform;
        platform.resourceSearchPath = BundleResourceFolder();
        platform.makeEditor = MakeAaxEditor;
        platform.api = ApiKind::kAax;
        std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
        if (!plug)
            return nullptr;
        AAX_IEffectParameters* effect = new IEffectAAX(std::move(plug));
        return static_cast<AAX_IACFEffectParameters*>(effect);
    }
    catch (...)
    {
        return nullptr;
    }
}

IACFUnknown* CreateCirraneEditorAAX()
{
    AAX_IEffectGUI* gui = new (std::nothrow) AAX_CEffectGUI_Editor();
    return gui != nullptr ? static_cast<AAX_IACFEffectGUI*>(gui) : nullptr;
}
