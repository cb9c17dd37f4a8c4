/*
 * Table test of KeyCodeFor: the named key decides first, so kUp stays 1 even with the character
 * '8', and the character counts for kOther.
 */
#include "editor/KeyCodes.h"

#include <gtest/gtest.h>

TEST(KeyCodes, FromKeyFirstThenCharacter)
{
    // Digits run on from 5, so '7' is 5 + 7 = 12; letters run on from 15 in either case, so 'z' is
    // 15 + 25 = 40. Carriage return (13) and escape (27) share 41 with other characters, while tab
    // and newline give kKeyCodeToHost.
    const struct
    {
        IKeyName key;
        uint32_t character;
        int code;
    } cases[] = {
        {IKeyName::kSpace, ' ', 0},
        {IKeyName::kUp, 0, 1},
        {IKeyName::kUp, '8', 1},
        {IKeyName::kDown, 0, 2},
        {IKeyName::kLeft, 0, 3},
        {IKeyName::kRight, 0, 4},
        {IKeyName::kOther, '0', 5},
        {IKeyName::kOther, '7', 12},
        {IKeyName::kOther, '9', 14},
        {IKeyName::kOther, 'a', 15},
        {IKeyName::kOther, 'A', 15},
        {IKeyName::kOther, 'z', 40},
        {IKeyName::kOther, 'Z', 40},
        {IKeyName::kOther, '-', 41},
        {IKeyName::kOther, ' ', 41},
        {IKeyName::kOther, 0xE9, 41},
        {IKeyName::kOther, 13, 41},
        {IKeyName::kOther, 27, 41},
        {IKeyName::kOther, '\t', kKeyCodeToHost},
        {IKeyName::kOther, '\n', kKeyCodeToHost},
        {IKeyName::kOther, 0, kKeyCodeToHost},
        {IKeyName::kOther, 12, kKeyCodeToHost},
        {IKeyName::kModifier, 0, -1},
        {IKeyName::kModifier, 'a', -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyCodeFor(c.key, c.character), c.code) << static_cast<int>(c.key) << " " << c.character;
}
