/*
 * Checks that a menu's prefix is the least number of digits, padded with zeros, and that positions
 * count from 0 but show from 1.
 */
#include "editor/IPopupMenu.h"
#include "editor/MenuLabels.h"

#include <gtest/gtest.h>

TEST(MenuLabels, NumberPrefixes)
{
    // Position 99 shows as 100 and is not cut to two digits; prefixes 0, 4 and -1 add no number.
    const struct
    {
        int prefix;
        int position;
        const char* label;
    } cases[] = {{0, 2, "Soft"},       {1, 0, "1: Soft"},    {1, 9, "10: Soft"},
                 {2, 2, "03: Soft"},   {2, 99, "100: Soft"}, {3, 2, "003: Soft"},
                 {3, 41, "042: Soft"}, {4, 2, "Soft"},       {-1, 2, "Soft"}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuItemLabel(c.prefix, c.position, "Soft"), c.label) << c.prefix << " " << c.position;
}

TEST(MenuLabels, FromTheMenusPrefixAndItems)
{
    IPopupMenu menu;
    menu.mPrefix = 2;
    menu.AddItem("Off");
    menu.AddItem("Soft");
    menu.AddItem("Hard");
    EXPECT_EQ(MenuItemLabel(menu, 2), "03: Hard");
    // Three items end at position 2.
    EXPECT_EQ(MenuItemLabel(menu, 3), "");
    EXPECT_EQ(MenuItemLabel(menu, -1), "");
}
