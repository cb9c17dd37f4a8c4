#pragma once

#include <X11/Xlib.h>
#include <functional>

class IGraphics;
class IPopupMenu;

// A popup menu in override-redirect windows of its own, opened at a point of a
// window: items with their number prefixes, separators, submenus (opened by
// pointing or Right, closed by Left), checked and disabled items; chosen with
// the mouse or Up/Down/Return, closed with Escape or a click outside. Modal:
// returns once closed, with the menu that holds the chosen item (its
// mChosenItemIndex set), or null. tick runs about every 40 ms meanwhile, so
// the editor's redraw polling goes on. Main thread.
IPopupMenu* X11RunPopupMenu(Display* display, Window over, int x, int y, IPopupMenu& menu, IGraphics& graphics,
                            const std::function<void()>& tick);
