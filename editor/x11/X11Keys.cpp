/*
 * Turns X11 key symbols into the editor's key name and character, trying a switch over single
 * symbols first and then ranges of symbols. X11KeyCode runs the same lookup and hands the name and
 * character on to KeyCodeFor. Nothing is kept between calls.
 */
#include "editor/x11/X11Keys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

X11Key X11KeyFor(unsigned long keySym)
{
    X11Key key;
    const KeySym sym = static_cast<KeySym>(keySym);
    switch (sym)
    {
    case XK_space:
    case XK_KP_Space:
        // Space carries both a name and a character, so a caller can match it either way.
        key.name = IKeyName::kSpace;
        key.character = ' ';
        return key;
    case XK_Up:
    case XK_KP_Up: key.name = IKeyName::kUp; return key;
    case XK_Down:
    case XK_KP_Down: key.name = IKeyName::kDown; return key;
    case XK_Left:
    case XK_KP_Left: key.name = IKeyName::kLeft; return key;
    case XK_Right:
    case XK_KP_Right: key.name = IKeyName::kRight; return key;
    case XK_BackSpace: key.character = 8; return key;
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab: key.character = 9; return key;
    case XK_Linefeed: key.character = 10; return key;
    case XK_Return:
    case XK_KP_Enter: key.character = 13; return key;
    case XK_Escape: key.character = 27; return key;
    case XK_Delete:
    case XK_KP_Delete: key.character = 127; return key;
    case XK_KP_Decimal: key.character = '.'; return key;
    case XK_KP_Add: key.character = '+'; return key;
    case XK_KP_Subtract: key.character = '-'; return key;
    case XK_KP_Multiply: key.character = '*'; return key;
    case XK_KP_Divide: key.character = '/'; return key;
    case XK_KP_Equal: key.character = '='; return key;
    default: break;
    }
    // Symbols the switch does not name are sorted by range; one that fits no range, such as F1,
    // keeps the defaults: kOther, no character, not dropped. Symbols from 0x01000000 up carry a
    // Unicode code point in their low 24 bits: 0x010020ac gives 0x20ac, the euro sign.
    if (IsModifierKey(sym) || sym == XK_Super_L || sym == XK_Super_R || sym == XK_Hyper_L || sym == XK_Hyper_R)
        key.name = IKeyName::kModifier;
    else if (sym >= XK_KP_0 && sym <= XK_KP_9)
        key.character = static_cast<uint32_t>('0' + (sym - XK_KP_0));
    else if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        key.character = static_cast<uint32_t>(sym);  // Latin-1 symbols are their code points
    else if ((sym & 0xff000000) == 0x01000000)
        key.character = static_cast<uint32_t>(sym & 0x00ffffff);
    else if (sym >= XK_dead_grave && sym <= 0xfe8f)
        key.dropped = true;
    return key;
}

int X11KeyCode(unsigned long keySym)
{
    const X11Key key = X11KeyFor(keySym);
    if (key.dropped)
        return kKeyCodeToHost;
    return KeyCodeFor(key.name, key.character);
}
