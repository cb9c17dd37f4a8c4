#pragma once

#include <X11/Xlib.h>

// The editor's popup menu as another X client sees it, for tests that click
// into it.

// The first mapped override-redirect window (a menu level), skipping `skip`
// of them, and its place; 0 when none.
Window FindMenuWindow(Display* d, XWindowAttributes& found, int skip = 0);
// Whether someone else (the open menu) holds the keyboard and pointer grabs,
// so that the input sent next reaches the menu.
bool MenuHoldsTheGrabs(Display* d);
