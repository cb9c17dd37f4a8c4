/*
 * Creates an offscreen graphics object of the fixed editor size and lays the controls out in it,
 * returned either as its concrete type or as a plain IEditorView.
 */
#include "editor/offscreen/OffscreenCirraneEditor.h"

#include "editor/CirraneEditor.h"
#include "editor/offscreen/IGraphicsOffscreen.h"

std::unique_ptr<IGraphicsOffscreen> BuildOffscreenCirraneEditor(IEditorParams& plug, const std::string& searchFolder)
{
    auto graphics =
        std::make_unique<IGraphicsOffscreen>(&plug, kCirraneEditorWidth, kCirraneEditorHeight, 0, searchFolder);
    LayOutCirraneEditor(plug, *graphics);
    return graphics;
}

std::unique_ptr<IEditorView> MakeOffscreenCirraneEditor(IEditorParams& plug, const std::string& searchFolder)
{
    return BuildOffscreenCirraneEditor(plug, searchFolder);
}
