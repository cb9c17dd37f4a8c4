// The editor of this build's window system: the Cocoa view on macOS; on X11,
// a window inside the one the host's view container holds.
#include "editor/CirraneEditor.h"
#include "framework/IEditorView.h"
#include "host/aax/AaxBundle.h"

#if defined(__APPLE__)
#include "editor/mac/CocoaCirraneEditor.h"
#else
#include "editor/x11/IGraphicsX11.h"
#endif

std::unique_ptr<IEditorView> MakeAaxEditor(IEditorParams& plug, const std::string& searchPath)
{
#if defined(__APPLE__)
    return MakeCocoaCirraneEditor(plug, searchPath);
#else
    // Frame rate 0: the window layer's own 25 polls per second.
    auto graphics = std::make_unique<IGraphicsX11>(&plug, kCirraneEditorWidth, kCirraneEditorHeight, 0, searchPath);
    LayOutCirraneEditor(plug, *graphics);
    return graphics;
#endif
}
