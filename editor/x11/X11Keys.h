#pragma once

#include "editor/KeyCodes.h"

#include <cstdint>

// What an X11 key symbol (as XLookupString gives it, Control ignored) means
// to the editor: the key it is, the character it types (a Unicode code point,
// 0 for none) and whether the event is dropped (dead keys, which compose with
// the next key).
struct X11Key
{
    IKeyName name = IKeyName::kOther;
    uint32_t character = 0;
    bool dropped = false;
};

X11Key X11KeyFor(unsigned long keySym);

// The editor's KeyCode for a key symbol (see KeyCodeFor); a key that types no
// character goes to the host. Dropped keys give kKeyCodeToHost too: the caller
// checks X11Key::dropped first.
int X11KeyCode(unsigned long keySym);
