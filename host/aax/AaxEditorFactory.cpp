// The editor of this build's window system: the Cocoa view on macOS, the
// window-less editor elsewhere.
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "framework/IEditorView.h"
#include "host/aax/AaxBundle.h"

#if defined(__APPLE__)
#include "editor/mac/CocoaCirraneEditor.h"
#endif

std::unique_ptr<IEditorView> MakeAaxEditor(IEffectBase& plug, const std::string& searchPath)
{
#if defined(__APPLE__)
    return MakeCocoaCirraneEditor(plug, searchPath);
#else
    return MakeOffscreenCirraneEditor(plug, searchPath);
#endif
}

void IdleAaxEditor(IGraphics&)
{
    // The window-less editor has no events to take.
}
