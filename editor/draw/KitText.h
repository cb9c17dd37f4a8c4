#pragma once

#include "editor/draw/KitFont.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class KitBitmap;

// Text drawing flags; the alignment occupies the low two bits.
enum KitTextFlags : int
{
    kKitTextLeft = 0,
    kKitTextCentre = 1,
    kKitTextRight = 2,
    kKitTextAlignMask = 3,
    kKitTextNoClip = 4,    // draw outside the rectangle too
    kKitTextUseAlpha = 8,  // blend with the colour's alpha instead of drawing it opaque
    kKitTextMeasure = 16,  // draw nothing, report the extent
};

struct KitRect
{
    int L = 0, T = 0, R = 0, B = 0;
};

// Owns a system font and keeps every glyph it has rasterised, so each glyph
// of a size is rasterised once. Shared by editors on several threads: each
// operation locks Mutex(); hold it across SetTextColor and DrawText so another
// caller's colour cannot slip in between.
class KitCachedFont
{
public:
    explicit KitCachedFont(std::unique_ptr<KitFont> font);
    ~KitCachedFont();
    KitCachedFont(const KitCachedFont&) = delete;
    KitCachedFont& operator=(const KitCachedFont&) = delete;

    std::recursive_mutex& Mutex() { return mMutex; }
    const KitFont& Font() const { return *mFont; }

    void SetTextColor(int a, int r, int g, int b);
    int LineHeight() const { return mFont->LineHeight(); }

    // Single-line UTF-8 text with its top at rect.T, aligned horizontally in
    // rect. With kKitTextMeasure nothing is drawn (target may be null) and the
    // extent comes back as (0, 0, width, height). Otherwise returns the area
    // the text's line occupies.
    KitRect DrawText(KitBitmap* target, const char* utf8, const KitRect& rect, int flags);

private:
    struct Glyph
    {
        int left = 0, top = 0;            // bitmap offset from the pen, y up
        long advanceX = 0, advanceY = 0;  // 26.6 pixels
        int width = 0, height = 0, stride = 0;
        std::vector<uint8_t> coverage;  // A8 rows
    };
    const Glyph& GlyphFor(uint32_t codepoint);

    std::recursive_mutex mMutex;
    std::unique_ptr<KitFont> mFont;
    std::unordered_map<uint32_t, Glyph> mGlyphs;
    int mA = 255, mR = 0, mG = 0, mB = 0;
};
