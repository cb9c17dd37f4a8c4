#pragma once

#include <memory>
#include <string>

class IEditorView;
class IEditorParams;
class IGraphics;

// Layout of the bundle folder Cirrane.aaxplugin: the module in
// Contents/<platform folder>/, the shipped data in Contents/Resources/.
inline constexpr const char* kAaxBundleName = "Cirrane.aaxplugin";
inline constexpr const char* kAaxPlatformFolder = "x86_64-linux";
inline constexpr const char* kAaxResourcesFolder = "Resources";

// The editor an AAX instance shows, for the window system of this build.
// Construction thread.
std::unique_ptr<IEditorView> MakeAaxEditor(IEditorParams& plug, const std::string& searchPath);
