/*
 * Turns X11 button numbers, state masks and press times into the editor's mouse flags, wheel lines
 * and click counts. Only the click counter keeps state between calls.
 */
#include "editor/x11/X11Pointer.h"

#include <X11/X.h>
#include <cstdlib>

IMouseKeys X11MouseKeys(unsigned int state, unsigned int button)
{
    IMouseKeys keys;
    const bool right = button == Button3 || (button == 0 && (state & Button3Mask) && !(state & Button1Mask));
    keys.L = !right;
    keys.R = right || (state & Mod4Mask) != 0;
    keys.S = (state & ShiftMask) != 0;
    keys.C = (state & ControlMask) != 0;
    keys.A = (state & Mod1Mask) != 0;
    return keys;
}

double X11WheelLines(unsigned int button)
{
    return button == Button4 ? 1.0 : button == Button5 ? -1.0 : 0.0;
}

int X11ClickCounter::Press(uint64_t timeMs, int x, int y, unsigned int button)
{
    // A time earlier than the last press starts over at 1, as the unsigned difference would wrap.
    // Each press becomes the new reference, so presses at 0, 300 and 600 ms count 1, 2, 3.
    const bool again = mCount > 0 && button == mButton && timeMs >= mTime && timeMs - mTime <= kDoubleClickMs &&
                       std::abs(x - mX) <= kSlop && std::abs(y - mY) <= kSlop;
    mCount = again ? mCount + 1 : 1;
    mTime = timeMs;
    mX = x;
    mY = y;
    mButton = button;
    return mCount;
}
