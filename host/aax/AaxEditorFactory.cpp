// The editor of this build's window system.
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "framework/IEditorView.h"
#include "host/aax/AaxBundle.h"

std::unique_ptr<IEditorView> MakeAaxEditor(IEffectBase& plug, const std::string& searchPath)
{
    return MakeOffscreenCirraneEditor(plug, searchPath);
}

void IdleAaxEditor(IGraphics&)
{
    // The window-less editor has no events to take.
}
