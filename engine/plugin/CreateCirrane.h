#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/HostKind.h"

class IEditorParams;
class IEditorView;
class IEffectBase;

// Builds the plug-in's editor for the window system at hand; it locates the
// shipped files from the search path given. plug is the instance's editor face.
using EditorFactory = std::function<std::unique_ptr<IEditorView>(IEditorParams& plug, const std::string& searchPath)>;

// What the host adapter or tool knows about where the plug-in's shipped files
// are. The platform layer looks for the marker "dummy.txt" there.
struct PlatformContext
{
    std::string resourceSearchPath;  // a folder: the bundle, the data folder, or next to the executable
    // Null: no editor; the shipped files are then looked for in the search path itself.
    EditorFactory makeEditor;
    // The interface the instance is made for; the driver records it again.
    ApiKind api = ApiKind::kStandalone;
};

// Constructs one instance under a process-wide recursive lock, so two
// instances are never constructed at the same time. Any thread.
std::unique_ptr<IEffectBase> CreateCirrane(const PlatformContext& platform);
