/*
 * Translates Cocoa modifier bits, key codes and characters into the core's own key types, keeping
 * no state. The two key lookups recognise the same five keys, so the core gets the same names
 * whichever one a build uses.
 */
#include "editor/mac/CocoaKeys.h"

namespace
{
// Cocoa's function-key characters for the arrows.
constexpr uint32_t kUpArrowCharacter = 0xF700;
constexpr uint32_t kDownArrowCharacter = 0xF701;
constexpr uint32_t kLeftArrowCharacter = 0xF702;
constexpr uint32_t kRightArrowCharacter = 0xF703;
}  // namespace

IMouseKeys CocoaMouseKeys(unsigned long modifierFlags, bool rightButton)
{
    IMouseKeys keys;
    keys.L = !rightButton;
    // A left click with command held sets both L and R, while a right click sets R alone of the
    // two.
    keys.R = rightButton || (modifierFlags & kCocoaCommandFlag) != 0;
    keys.S = (modifierFlags & kCocoaShiftFlag) != 0;
    keys.C = (modifierFlags & kCocoaControlFlag) != 0;
    keys.A = (modifierFlags & kCocoaOptionFlag) != 0;
    return keys;
}

IKeyName KeyNameFromMacVirtualKey(unsigned short keyCode)
{
    // These codes identify keys, not characters, so they must not be passed to
    // KeyNameFromCocoaCharacter or the reverse.
    switch (keyCode)
    {
    case 49: return IKeyName::kSpace;
    case 126: return IKeyName::kUp;
    case 125: return IKeyName::kDown;
    case 123: return IKeyName::kLeft;
    case 124: return IKeyName::kRight;
    default: return IKeyName::kOther;
    }
}

IKeyName KeyNameFromCocoaCharacter(uint32_t character)
{
    switch (character)
    {
    case ' ': return IKeyName::kSpace;
    case kUpArrowCharacter: return IKeyName::kUp;
    case kDownArrowCharacter: return IKeyName::kDown;
    case kLeftArrowCharacter: return IKeyName::kLeft;
    case kRightArrowCharacter: return IKeyName::kRight;
    default: return IKeyName::kOther;
    }
}
