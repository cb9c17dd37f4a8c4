#pragma once

#include "editor/IMouseKeys.h"

#include <cstdint>

// Mouse input as X11 reports it, turned into what the editor core takes.

// Buttons and modifiers from an event's state mask and button (1 left, 3
// right; 0 for motion and wheel events, which count as left-button events, as
// does a drag with the left button). Shift, Control and Alt (Mod1) as S, C, A;
// with the left button, Super (Mod4) sets R, as the command key does on macOS.
IMouseKeys X11MouseKeys(unsigned int state, unsigned int button);

// The wheel as buttons 4 (up, +1 line) and 5 (down, -1 line); 0 for any other.
double X11WheelLines(unsigned int button);

// X11 reports no click count: a press of the same button within the
// double-click interval and 4 pixels of the previous press counts one more.
class X11ClickCounter
{
public:
    static constexpr uint64_t kDoubleClickMs = 400;
    static constexpr int kSlop = 4;
    // Returns the press's count: 1, 2, 3 …
    int Press(uint64_t timeMs, int x, int y, unsigned int button);

private:
    uint64_t mTime = 0;
    int mX = 0, mY = 0;
    unsigned int mButton = 0;
    int mCount = 0;
};
