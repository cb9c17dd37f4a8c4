#pragma once

#include "editor/IRECT.h"
#include "editor/IText.h"

#include <string>

class KitBitmap;
class KitCachedFont;
struct X11Key;

// The value field of the X11 layer: one line of text typed over the view,
// with the character filter and maximum length of its parameter, a caret and
// a selection. The text is selected when the field opens, so typing replaces
// it. Drawn into the shown image with the drawing kit. Editor thread.
class X11TextField
{
public:
    enum class Outcome
    {
        kNone,     // nothing changed
        kEdited,   // text, caret or selection changed: repaint
        kApply,    // Return or keypad Enter
        kDiscard,  // Escape
    };

    // allowed: null for any character; maxLength 0 for no limit.
    void Open(const std::string& text, const char* allowed, int maxLength);
    void Close() { mOpen = false; }
    bool IsOpen() const { return mOpen; }
    const std::string& Text() const { return mText; }  // UTF-8
    size_t Caret() const { return mCaret; }            // bytes
    bool HasSelection() const { return mAnchor != mCaret; }

    // A key pressed while the field is open. keySym is the X11 key symbol, for
    // the editing keys without a character (Home, End).
    Outcome Key(const X11Key& key, unsigned long keySym, bool shift);

    // Fills rect with the entry background and draws the text (style's entry
    // foreground, alignment), the selection and the caret.
    void Draw(KitBitmap& target, const IRECT& rect, const IText& style, KitCachedFont* font) const;

private:
    bool Replace(const std::string& inserted);
    size_t Previous(size_t at) const;
    size_t Next(size_t at) const;
    void MoveTo(size_t at, bool extend);

    bool mOpen = false;
    std::string mText;
    const char* mAllowed = nullptr;
    int mMaxLength = 0;
    size_t mCaret = 0;
    size_t mAnchor = 0;  // the selection runs between anchor and caret
};
