#pragma once

#include <string>

class IPopupMenu;

// The text a popup menu shows for an item: with prefix 1, 2 or 3 the item's
// number (position + 1) in that many digits, a colon and a blank, then the
// item's text ("%1d: ", "%02d: ", "%03d: "); any other prefix shows the text
// alone. Shared by every window layer's menu; platform-neutral.
std::string MenuItemLabel(int prefix, int position, const std::string& text);
std::string MenuItemLabel(const IPopupMenu& menu, int position);
