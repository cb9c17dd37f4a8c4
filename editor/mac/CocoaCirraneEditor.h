#pragma once

#include <memory>
#include <string>

class IEditorView;
class IEditorParams;
class IGraphicsMac;

// The Cirrane editor in a Cocoa view. Its shipped files come from the plug-in's
// bundle (kCirraneBundleId), so the plug-in class's search path is not used.
// Main thread.
void SetUpCocoaCirraneEditor(IEditorParams& plug, IGraphicsMac& graphics);

// The same as an editor factory for the plug-in's constructor (host adapters
// on macOS).
std::unique_ptr<IEditorView> MakeCocoaCirraneEditor(IEditorParams& plug, const std::string& searchPath);
