#pragma once

#include "editor/IKnobControl.h"
#include "editor/IStripBitmap.h"

// A knob drawn as one frame of a vertical strip per value step.
class IKnobMultiControl : public IKnobControl
{
public:
    // Rectangle (x, y, x + strip width, y + frame height).
    IKnobMultiControl(IEditorParams* plug, int x, int y, int paramIdx, const IStripBitmap& strip, int direction,
                      double gearing, const IChannelBlend& blend = IChannelBlend());

    bool Draw(IGraphics& graphics) override;
    const IStripBitmap& Strip() const { return mStrip; }

private:
    IStripBitmap mStrip;
};
