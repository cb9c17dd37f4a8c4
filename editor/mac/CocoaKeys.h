#pragma once

#include "editor/IMouseKeys.h"
#include "editor/KeyCodes.h"

#include <cstdint>

// Cocoa's modifier flag bits (the same on macOS and GNUstep).
enum CocoaModifierFlags : unsigned long
{
    kCocoaShiftFlag = 1ul << 17,
    kCocoaControlFlag = 1ul << 18,
    kCocoaOptionFlag = 1ul << 19,
    kCocoaCommandFlag = 1ul << 20,
};

// The buttons and modifiers handed to the core with a mouse or key event.
// Left-button events (and keys) report the command key as R; right-button
// events set R and ignore the command key.
IMouseKeys CocoaMouseKeys(unsigned long modifierFlags, bool rightButton);

// The space bar and the arrows from a Mac virtual key code (49, 126, 125,
// 123, 124); kOther for every other key.
IKeyName KeyNameFromMacVirtualKey(unsigned short keyCode);

// The same keys from the character Cocoa reports for them, for builds whose
// keyCode is not a Mac one (GNUstep reports X11 key codes): the space and
// the arrow function-key characters; kOther for every other character.
IKeyName KeyNameFromCocoaCharacter(uint32_t character);
