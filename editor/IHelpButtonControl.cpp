#include "editor/IHelpButtonControl.h"

#include "editor/IGraphics.h"

IHelpButtonControl::IHelpButtonControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip,
                                       std::string manualPath, const IChannelBlend& blend)
    : IBitmapControl(plug, x, y, strip, blend), mManualPath(std::move(manualPath))
{
}

void IHelpButtonControl::OnMouseDown(int x, int y, const IMouseKeys& keys)
{
    // A failure to open (no file, no viewer) is not reported; the editor carries on.
    if (Graphics() && !mManualPath.empty())
        Graphics()->OpenDocument(mManualPath);
    IControl::OnMouseDown(x, y, keys);
}
