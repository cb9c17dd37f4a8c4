#pragma once

#include <memory>
#include <string>

class IEditorView;
class IEffectBase;
class IGraphics;

// Layout of the bundle folder Cirrane.aaxplugin: the module in
// Contents/<platform folder>/, the shipped data in Contents/Resources/.
inline constexpr const char* kAaxBundleName = "Cirrane.aaxplugin";
inline constexpr const char* kAaxPlatformFolder = "x86_64-linux";
inline constexpr const char* kAaxResourcesFolder = "Resources";

// The editor an AAX instance shows, for the window system of this build.
// Construction thread.
std::unique_ptr<IEditorView> MakeAaxEditor(IEffectBase& plug, const std::string& searchPath);
// The host's periodic call to its open editor (events, redraw polls) for the
// window systems that need one. User-interface thread.
void IdleAaxEditor(IGraphics& editor);
