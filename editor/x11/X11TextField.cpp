/*
 * Edits one line of UTF-8 text from key events and paints it with its selection or caret. Open
 * sets the state, Key changes it and returns an outcome for the caller to act on, and Draw only
 * reads it. The selection is the bytes between mAnchor and mCaret, in either order, and is empty
 * when they are equal; both are byte offsets that must sit on character boundaries. Typing and
 * deleting go through Replace, which asks EntryTextAcceptable before it changes the text.
 */
#include "editor/x11/X11TextField.h"

#include "editor/EntryFilter.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitText.h"
#include "editor/x11/X11Keys.h"

#include <X11/keysym.h>
#include <algorithm>
#include <cairo.h>
#include <mutex>

namespace
{
// Encodes a code point in one to four bytes, with six bits in each byte after the first: 0xE9
// gives C3 A9, and 0x20AC gives E2 82 AC.
std::string Utf8(uint32_t cp)
{
    std::string s;
    if (cp < 0x80)
        s += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Measures without drawing. The font's mutex is not taken here; the caller holds it, as Draw does.
int TextWidth(KitCachedFont* font, const std::string& text)
{
    if (!font || text.empty())
        return 0;
    const KitRect r = font->DrawText(nullptr, text.c_str(), KitRect{}, kKitTextMeasure);
    return r.R - r.L;
}

void Fill(KitBitmap& target, int l, int t, int r, int b, const IColor& c, double alpha = 1.0)
{
    cairo_t* cr = cairo_create(target.Surface());
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, alpha * c.A / 255.0);
    cairo_rectangle(cr, l, t, r - l, b - t);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo must finish the fill before the font draws over it in the same bitmap.
    cairo_surface_flush(target.Surface());
}
}  // namespace

void X11TextField::Open(const std::string& text, const char* allowed, int maxLength)
{
    mOpen = true;
    mText = text;
    mAllowed = allowed;
    mMaxLength = maxLength;
    // The whole text starts out selected, so the first character typed replaces it.
    mAnchor = 0;
    mCaret = mText.size();
}

size_t X11TextField::Previous(size_t at) const
{
    if (at == 0)
        return 0;
    --at;
    // UTF-8 continuation bytes have the form 10xxxxxx; passing over them lands on a character's
    // first byte. With the text C3 A9, going back from 2 gives 0.
    while (at > 0 && (static_cast<unsigned char>(mText[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

size_t X11TextField::Next(size_t at) const
{
    if (at >= mText.size())
        return mText.size();
    ++at;
    while (at < mText.size() && (static_cast<unsigned char>(mText[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

void X11TextField::MoveTo(size_t at, bool extend)
{
    mCaret = at;
    if (!extend)
        mAnchor = at;
}

// Puts inserted in place of the selection, or at the caret when nothing is selected; an empty
// string deletes. If the resulting text is refused, text, anchor and caret stay as they were on
// entry.
bool X11TextField::Replace(const std::string& inserted)
{
    const size_t from = std::min(mAnchor, mCaret), to = std::max(mAnchor, mCaret);
    std::string next = mText.substr(0, from) + inserted + mText.substr(to);
    if (!EntryTextAcceptable(next, mAllowed, mMaxLength))
        return false;
    mText = std::move(next);
    MoveTo(from + inserted.size(), false);
    return true;
}

X11TextField::Outcome X11TextField::Key(const X11Key& key, unsigned long keySym, bool shift)
{
    if (!mOpen || key.dropped)
        return Outcome::kNone;
    const size_t from = std::min(mAnchor, mCaret), to = std::max(mAnchor, mCaret);
    switch (key.name)
    {
    case IKeyName::kLeft:
        // Without Shift, an arrow key first collapses a selection to the end it points towards.
        // With Shift the anchor stays and the caret alone moves.
        MoveTo(shift ? Previous(mCaret) : (from != to ? from : Previous(mCaret)), shift);
        return Outcome::kEdited;
    case IKeyName::kRight:
        MoveTo(shift ? Next(mCaret) : (from != to ? to : Next(mCaret)), shift);
        return Outcome::kEdited;
    case IKeyName::kUp:
    case IKeyName::kDown:
    case IKeyName::kModifier: return Outcome::kNone;
    case IKeyName::kSpace:
    case IKeyName::kOther: break;
    }
    // X11KeyFor gives Home and End neither a name nor a character, so they are recognised by
    // symbol.
    switch (keySym)
    {
    case XK_Home:
    case XK_KP_Home: MoveTo(0, shift); return Outcome::kEdited;
    case XK_End:
    case XK_KP_End: MoveTo(mText.size(), shift); return Outcome::kEdited;
    default: break;
    }
    switch (key.character)
    {
    // Neither Return nor Escape closes the field or changes the text here; the caller acts on the
    // outcome.
    case 13: return Outcome::kApply;
    case 27: return Outcome::kDiscard;
    case 8:
        if (from == to)
            mAnchor = Previous(mCaret);
        return Replace("") ? Outcome::kEdited : Outcome::kNone;
    case 127:
        if (from == to)
            mAnchor = Next(mCaret);
        return Replace("") ? Outcome::kEdited : Outcome::kNone;
    default: break;
    }
    // Stops keys that type nothing (character 0) and control characters such as Tab.
    if (key.character < 32)
        return Outcome::kNone;
    return Replace(Utf8(key.character)) ? Outcome::kEdited : Outcome::kNone;
}

void X11TextField::Draw(KitBitmap& target, const IRECT& rect, const IText& style, KitCachedFont* font) const
{
    if (!mOpen)
        return;
    Fill(target, rect.L, rect.T, rect.R, rect.B, style.mEntryBackground);
    if (!font)
        return;
    std::lock_guard<std::recursive_mutex> lock(font->Mutex());
    const int width = TextWidth(font, mText);
    const int lineHeight = font->LineHeight();
    const int top = rect.T + (rect.H() - lineHeight) / 2;
    constexpr int kInset = 2;
    int left = rect.L + kInset;
    if (style.mAlign == IText::kAlignCenter)
        left = rect.L + (rect.W() - width) / 2;
    else if (style.mAlign == IText::kAlignFar)
        left = rect.R - kInset - width;
    const size_t from = std::min(mAnchor, mCaret), to = std::max(mAnchor, mCaret);
    const IColor& fg = style.mEntryForeground;
    if (from != to)
    {
        // A byte offset becomes a pixel position by measuring the text before it. The translucent
        // selection goes down first, so the text is drawn over it.
        const int x0 = left + TextWidth(font, mText.substr(0, from));
        const int x1 = left + TextWidth(font, mText.substr(0, to));
        Fill(target, x0, top, x1, top + lineHeight, fg, 0.3);
    }
    if (!mText.empty())
    {
        font->SetTextColor(fg.A, fg.R, fg.G, fg.B);
        font->DrawText(&target, mText.c_str(), KitRect{left, top, left + width + 1, top + lineHeight}, kKitTextLeft);
        target.MarkDirty();
    }
    if (from == to)
    {
        const int x = left + TextWidth(font, mText.substr(0, mCaret));
        Fill(target, x, top, x + 1, top + lineHeight, fg);
    }
}
