/*
 * Builds the Cirrane editor on the Cocoa graphics class. The factory creates the graphics object
 * and passes it to the set-up function, which sets the bundle ID before laying out the editor.
 */
#include "editor/mac/CocoaCirraneEditor.h"

#include "editor/CirraneEditor.h"
#include "editor/mac/IGraphicsMac.h"

void SetUpCocoaCirraneEditor(IEditorParams& plug, IGraphicsMac& graphics)
{
    graphics.SetBundleID(kCirraneBundleId);
    LayOutCirraneEditor(plug, graphics);
}

std::unique_ptr<IEditorView> MakeCocoaCirraneEditor(IEditorParams& plug, const std::string&)
{
    auto graphics = std::make_unique<IGraphicsMac>(&plug, kCirraneEditorWidth, kCirraneEditorHeight);
    SetUpCocoaCirraneEditor(plug, *graphics);
    return graphics;
}
