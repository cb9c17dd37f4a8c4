/*
 * Turns X errors of one display into a flag. The state is file-wide because Xlib passes its
 * handler no context, which is also why a second trap cannot live inside the first.
 */
#include "editor/x11/X11ErrorTrap.h"

namespace
{
Display* gTrapped = nullptr;
bool gFailed = false;
int (*gPrevious)(Display*, XErrorEvent*) = nullptr;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : mDisplay(display)
{
    // Errors from requests sent earlier are thereby delivered to the old handler.
    XSync(mDisplay, False);
    gTrapped = display;
    gFailed = false;
    mPrevious = XSetErrorHandler(&X11ErrorTrap::Handle);
    gPrevious = mPrevious;
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
    gTrapped = nullptr;
    gPrevious = nullptr;
}

bool X11ErrorTrap::Failed()
{
    XSync(mDisplay, False);
    return gFailed;
}

int X11ErrorTrap::Handle(Display* display, XErrorEvent* event)
{
    if (display == gTrapped)
    {
        gFailed = true;
        return 0;
    }
    return gPrevious ? gPrevious(display, event) : 0;
}
