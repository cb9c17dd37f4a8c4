#pragma once

#include <memory>
#include <string>

class IEditorView;
class IEffectBase;
class IGraphicsMac;

// The Cirrane editor in a Cocoa view. Its shipped files come from the plug-in's
// bundle (kCirraneBundleId), so the plug-in class's search path is not used.
// Main thread.
void SetUpCocoaCirraneEditor(IEffectBase& plug, IGraphicsMac& graphics);

// The same as an editor factory for the plug-in's constructor (host adapters
// on macOS).
std::unique_ptr<IEditorView> MakeCocoaCirraneEditor(IEffectBase& plug, const std::string& searchPath);
