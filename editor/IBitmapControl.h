#pragma once

#include "editor/IControl.h"
#include "editor/IStripBitmap.h"

// One frame of a bitmap strip, chosen by the value; a plain picture when the
// strip has one frame.
class IBitmapControl : public IControl
{
public:
    // Rectangle (x, y, x + strip width, y + frame height); no parameter.
    IBitmapControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip,
                   const IChannelBlend& blend = IChannelBlend());

    bool Draw(IGraphics& graphics) override;
    const IStripBitmap& Strip() const { return mStrip; }

protected:
    IStripBitmap mStrip;
};

// Frame state 1..frames for a value 0..1, as every strip control picks it.
int StripStateForValue(int frames, double value);
