#pragma once

#include <memory>
#include <string>

class IEditorView;
class IEditorParams;
class IGraphicsOffscreen;

// The complete editor without a window: an IGraphicsOffscreen that finds the
// shipped files below searchFolder, laid out by LayOutCirraneEditor.
std::unique_ptr<IGraphicsOffscreen> BuildOffscreenCirraneEditor(IEditorParams& plug, const std::string& searchFolder);

// The same as an editor factory for the plug-in's constructor.
std::unique_ptr<IEditorView> MakeOffscreenCirraneEditor(IEditorParams& plug, const std::string& searchFolder);
