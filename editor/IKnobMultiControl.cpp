/*
 * Draws the strip frame that matches the knob's value; input handling is inherited.
 */
#include "editor/IKnobMultiControl.h"

#include "editor/IBitmapControl.h"
#include "editor/IGraphics.h"

// The rectangle is one frame, so the frame's size also sets how far a drag must go.
IKnobMultiControl::IKnobMultiControl(IEditorParams* plug, int x, int y, int paramIdx, const IStripBitmap& strip,
                                     int direction, double gearing, const IChannelBlend& blend)
    : IKnobControl(plug, IRECT(x, y, x + strip.W, y + strip.FrameH()), paramIdx, direction, gearing, blend),
      mStrip(strip)
{
}

bool IKnobMultiControl::Draw(IGraphics& graphics)
{
    graphics.DrawStripFrame(mStrip, mRect, StripStateForValue(mStrip.N, Value()), &mBlend);
    return true;
}
