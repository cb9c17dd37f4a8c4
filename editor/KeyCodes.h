#pragma once

#include <cstdint>

// The key codes the editor core's OnKeyDown takes, from what a window system
// reports for a key press. Shared by every window layer; platform-neutral.

// Keys a window layer recognises by the key itself, whatever character it carries.
enum class IKeyName
{
    kOther,  // recognised by its character only
    kSpace,  // the space bar
    kUp,
    kDown,
    kLeft,
    kRight,
    kModifier,  // a press or release of Shift, Control, Alt/Option, Super/Command
};

constexpr int kKeyCodeSpace = 0;
constexpr int kKeyCodeUp = 1;
constexpr int kKeyCodeDown = 2;
constexpr int kKeyCodeLeft = 3;
constexpr int kKeyCodeRight = 4;
constexpr int kKeyCodeDigit0 = 5;    // to 14 for 9
constexpr int kKeyCodeLetterA = 15;  // to 40 for Z, either case
constexpr int kKeyCodeOther = 41;
constexpr int kKeyCodeModifier = -1;
// Not a key code: the event goes straight to the host without reaching the core.
constexpr int kKeyCodeToHost = -2;

// The key first, then the character (a Unicode code point): space and arrows
// 0 to 4, digits 5 to 14, letters 15 to 40, control characters below 13
// kKeyCodeToHost, any other character 41, a modifier change -1.
int KeyCodeFor(IKeyName key, uint32_t character);
