#pragma once

#include <X11/Xlib.h>

// Catches the X errors of one display for its lifetime (for requests that may
// fail: attaching shared memory, destroying a window the host may already have
// destroyed with its parent) instead of letting the process-wide handler end
// the host. Errors of other displays go to the handler that was set before.
// Main thread; not nested.
class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer what was sent so far; true when any of it failed.
    bool Failed();

private:
    static int Handle(Display* display, XErrorEvent* event);

    Display* mDisplay;
    int (*mPrevious)(Display*, XErrorEvent*);
};
