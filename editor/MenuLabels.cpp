/*
 * Builds the label of a menu item, numbered from 1 or plain.
 */
#include "editor/MenuLabels.h"

#include "editor/IPopupMenu.h"

#include <cstdio>

std::string MenuItemLabel(int prefix, int position, const std::string& text)
{
    if (prefix < 1 || prefix > 3)
        return text;
    char number[16];
    // The width is a minimum: with prefix 2, position 4 gives "05: " and position 99 gives "100:
    // ".
    std::snprintf(number, sizeof(number), "%0*d: ", prefix, position + 1);
    return number + text;
}

std::string MenuItemLabel(const IPopupMenu& menu, int position)
{
    if (position < 0 || position >= menu.ItemCount())
        return {};
    return MenuItemLabel(menu.mPrefix, position, menu.ItemAt(position).mText);
}
