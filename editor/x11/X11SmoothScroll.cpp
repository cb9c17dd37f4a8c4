/*
 * Turns absolute valuator readings into wheel deltas by subtracting the last reading of the same
 * axis. SetAxes has to come first, since unknown axes give 0.
 */
#include "editor/x11/X11SmoothScroll.h"

#include <cmath>

void X11SmoothScroll::SetAxes(std::vector<X11ScrollAxis> axes)
{
    mAxes.clear();
    for (const X11ScrollAxis& a : axes)
        mAxes.push_back({a, false, 0.0});
}

void X11SmoothScroll::Reset()
{
    for (Axis& a : mAxes)
        a.seen = false;
}

double X11SmoothScroll::Delta(int device, int valuator, double value)
{
    for (Axis& a : mAxes)
    {
        if (a.axis.device != device || a.axis.valuator != valuator)
            continue;
        const bool first = !a.seen;
        const double previous = a.last;
        // A value that isn't finite leaves the axis unseen, so the next reading only sets a
        // starting point.
        a.seen = std::isfinite(value);
        a.last = value;
        if (first || !a.seen || a.axis.increment == 0.0 || !std::isfinite(a.axis.increment))
            return 0.0;
        // With an increment of 15, going from 100 to 130 is 2 steps down and returns -2.0.
        const double stepsDown = (value - previous) / a.axis.increment;
        return -stepsDown * kPixelsPerStep / kPixelsPerLine;
    }
    return 0.0;
}
