/*
 * Maps a control's value to a frame of its strip and draws it; with fewer than two frames the
 * value has no effect.
 */
#include "editor/IBitmapControl.h"

#include "editor/IGraphics.h"

#include <algorithm>
#include <cmath>

int StripStateForValue(int frames, double value)
{
    if (frames < 2)
        return 1;
    // With 5 frames, 0.6 gives lround(2.4) = 2, so state 3. Values slightly outside 0..1 land on
    // the first or last frame.
    const int i = static_cast<int>(std::lround((frames - 1) * value));
    return i < 0 ? 1 : std::min(i + 1, frames);
}

IBitmapControl::IBitmapControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip, const IChannelBlend& blend)
    : IControl(plug, IRECT(x, y, x + strip.W, y + strip.FrameH()), -1, blend), mStrip(strip)
{
}

bool IBitmapControl::Draw(IGraphics& graphics)
{
    graphics.DrawStripFrame(mStrip, mRect, StripStateForValue(mStrip.N, Value()), &mBlend);
    return true;
}
