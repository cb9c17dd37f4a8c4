#pragma once

#include <vector>

// Smooth scrolling as XInput2 (2.1 and later) reports it: each pointer device
// with a vertical scroll valuator sends that valuator's absolute value with
// its motion events; one increment of it is one step of the wheel (the
// distance the server turns into one press of button 4 or 5). The editor
// core takes precise deltas as pixels divided by 10, and a step counts as 10
// pixels, so one step gives the same ±1 line as buttons 4/5 and a touchpad
// gives the fractions in between. Main thread only.
struct X11ScrollAxis
{
    int device = 0;          // the slave device id (an event's sourceid)
    int valuator = 0;        // the valuator number on that device
    double increment = 0.0;  // valuator change of one step down (negative when inverted)
};

class X11SmoothScroll
{
public:
    static constexpr double kPixelsPerStep = 10.0;
    static constexpr double kPixelsPerLine = 10.0;

    // Replaces the known axes; every axis starts afresh.
    void SetAxes(std::vector<X11ScrollAxis> axes);
    // The next reading of every axis only sets its starting point (after the
    // pointer comes back into the window, or a device changes: the value moved
    // meanwhile without us).
    void Reset();
    bool Empty() const { return mAxes.empty(); }

    // The wheel delta for the editor core (lines, + up as button 4) from the
    // device's valuator now reading value; 0 for the first reading after a
    // reset, for a zero increment, and for valuators that are no vertical
    // scroll axis.
    double Delta(int device, int valuator, double value);

private:
    struct Axis
    {
        X11ScrollAxis axis;
        bool seen = false;
        double last = 0.0;
    };
    std::vector<Axis> mAxes;
};
