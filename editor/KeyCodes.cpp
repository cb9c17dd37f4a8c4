/*
 * Reduces a key press to one code, by the key itself where it is recognised and otherwise by its
 * character.
 */
#include "editor/KeyCodes.h"

int KeyCodeFor(IKeyName key, uint32_t character)
{
    // Tested before the character, or the space bar would end as kKeyCodeOther.
    switch (key)
    {
    case IKeyName::kSpace: return kKeyCodeSpace;
    case IKeyName::kUp: return kKeyCodeUp;
    case IKeyName::kDown: return kKeyCodeDown;
    case IKeyName::kLeft: return kKeyCodeLeft;
    case IKeyName::kRight: return kKeyCodeRight;
    case IKeyName::kModifier: return kKeyCodeModifier;
    case IKeyName::kOther: break;
    }
    if (character >= '0' && character <= '9')
        return kKeyCodeDigit0 + static_cast<int>(character - '0');
    if (character >= 'a' && character <= 'z')
        return kKeyCodeLetterA + static_cast<int>(character - 'a');
    if (character >= 'A' && character <= 'Z')
        return kKeyCodeLetterA + static_cast<int>(character - 'A');
    // Backspace (8) goes to the host, while carriage return (13) becomes kKeyCodeOther.
    if (character < 13)
        return kKeyCodeToHost;
    return kKeyCodeOther;
}
