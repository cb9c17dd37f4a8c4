/*
 * Finds a popup menu among the root window's children and tells by trial grabs whether its input
 * grabs are in place, so that a test can wait for both before it sends input.
 */
#include "tests/editor/x11/MenuWindows.h"

Window FindMenuWindow(Display* d, XWindowAttributes& found, int skip)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window menu = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && !menu; ++i)
    {
        XWindowAttributes a{};
        // skip-- runs only when the other conditions hold, so it counts matching windows: skip 1
        // returns the second.
        if (XGetWindowAttributes(d, children[i], &a) && a.override_redirect && a.map_state == IsViewable && skip-- == 0)
        {
            menu = children[i];
            found = a;
        }
    }
    if (children)
        XFree(children);
    return menu;
}

bool MenuHoldsTheGrabs(Display* d)
{
    const Window root = DefaultRootWindow(d);
    // Only another client's grab answers AlreadyGrabbed, so d must not be the menu's own
    // connection. A grab that succeeds is released at once.
    const int keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keyboard == GrabSuccess)
        XUngrabKeyboard(d, CurrentTime);
    const int pointer = XGrabPointer(d, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    if (pointer == GrabSuccess)
        XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return keyboard == AlreadyGrabbed && pointer == AlreadyGrabbed;
}
