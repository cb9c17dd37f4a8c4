/*
 * Lays out and draws a line of UTF-8 text with FreeType glyphs and cairo masks. DrawText decodes
 * the string, takes each glyph from a cache that GlyphFor fills on first use, sums the advances to
 * get the width, then stamps the coverage bitmaps in the current colour. Cached glyphs hold
 * coverage without colour, so a colour change needs no new rasterising. The cache, the colour and
 * the FreeType face are shared state, used under the font's mutex.
 */
#include "editor/draw/KitText.h"

#include "editor/draw/KitBitmap.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cmath>

namespace
{
// Next code point of a UTF-8 string; malformed bytes give U+FFFD and advance one byte.
uint32_t NextCodepoint(const unsigned char*& p)
{
    const unsigned c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0)
    {
        extra = 1;
        cp = c & 0x1F;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        extra = 2;
        cp = c & 0x0F;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        extra = 3;
        cp = c & 0x07;
    }
    else
        return 0xFFFD;
    for (int i = 0; i < extra; ++i)
    {
        // Tested before advancing, so a sequence cut short by the terminating zero stops there
        // instead of running past the end.
        if ((*p & 0xC0) != 0x80)
            return 0xFFFD;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}
}  // namespace

KitCachedFont::KitCachedFont(std::unique_ptr<KitFont> font) : mFont(std::move(font)) {}

KitCachedFont::~KitCachedFont() = default;

void KitCachedFont::SetTextColor(int a, int r, int g, int b)
{
    // The mutex is recursive, so a caller already holding Mutex() can call this without
    // deadlocking.
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mA = a;
    mR = r;
    mG = g;
    mB = b;
}

// The caller must hold the mutex. The returned reference survives later insertions, because
// unordered_map never moves its elements and nothing is erased. A character that fails to load is
// cached as an empty glyph with no advance, so it is not tried again.
const KitCachedFont::Glyph& KitCachedFont::GlyphFor(uint32_t codepoint)
{
    auto found = mGlyphs.find(codepoint);
    if (found != mGlyphs.end())
        return found->second;

    Glyph glyph;
    FT_Face face = mFont->Face();
    const FT_Int32 load = mFont->Antialiased() ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT)
                                               : (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO);
    if (FT_Load_Char(face, codepoint, load) == 0)
    {
        FT_GlyphSlot slot = face->glyph;
        // The synthetic styles alter the outline, so they must precede rendering. Emboldening can
        // also widen the advance, which is read afterwards.
        if (mFont->SyntheticItalic())
            FT_GlyphSlot_Oblique(slot);
        if (mFont->SyntheticBold())
            FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, mFont->Antialiased() ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_MONO) == 0)
        {
            const FT_Bitmap& bm = slot->bitmap;
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(bm.width);
            glyph.height = static_cast<int>(bm.rows);
            // Cairo sets its own row alignment for A8 data, so the rows are copied rather than
            // used with FreeType's pitch.
            glyph.stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, glyph.width);
            glyph.coverage.assign(static_cast<size_t>(glyph.stride) * glyph.height, 0);
            for (int y = 0; y < glyph.height; ++y)
            {
                const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                uint8_t* dst = glyph.coverage.data() + static_cast<size_t>(y) * glyph.stride;
                for (int x = 0; x < glyph.width; ++x)
                {
                    // Mono bitmaps pack eight pixels to a byte, leftmost in the high bit: x = 10
                    // tests 0x20 in byte 1.
                    if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                    else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                        dst[x] = static_cast<uint8_t>(bm.num_grays == 256 ? src[x] : src[x] * 255 / (bm.num_grays - 1));
                }
            }
        }
        // Read even if rendering failed, so the character still takes up its space.
        glyph.advanceX = slot->advance.x;
        glyph.advanceY = slot->advance.y;
    }
    return mGlyphs.emplace(codepoint, std::move(glyph)).first->second;
}

KitRect KitCachedFont::DrawText(KitBitmap* target, const char* utf8, const KitRect& rect, int flags)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    KitRect extent;
    if (!utf8)
        return extent;

    // Pen advances in 26.6, glyphs placed at whole pixels.
    std::vector<const Glyph*> glyphs;
    long advanceX = 0;
    long advanceY = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;)
    {
        const Glyph& g = GlyphFor(NextCodepoint(p));
        glyphs.push_back(&g);
        advanceX += g.advanceX;
        advanceY += g.advanceY;
    }
    // Rounds 26.6 units to the nearest pixel: 650 gives 682 >> 6 = 10. The absolute value keeps
    // the width positive when the advances run leftwards.
    const int width = static_cast<int>((std::labs(advanceX) + 32) >> 6);
    const int height = LineHeight();
    if (flags & kKitTextMeasure)
    {
        extent.R = width;
        extent.B = height;
        return extent;
    }

    int x = rect.L;
    const int align = flags & kKitTextAlignMask;
    if (align == kKitTextCentre)
        x = (rect.L + rect.R) / 2 - width / 2;
    else if (align == kKitTextRight)
        x = rect.R - width;
    extent = KitRect{x, rect.T, x + width, rect.T + height};
    if (!target)
        return extent;

    cairo_t* cr = cairo_create(target->Surface());
    if (!(flags & kKitTextNoClip))
    {
        cairo_rectangle(cr, rect.L, rect.T, rect.R - rect.L, rect.B - rect.T);
        cairo_clip(cr);
    }
    const double alpha = (flags & kKitTextUseAlpha) ? mA / 255.0 : 1.0;
    cairo_set_source_rgba(cr, mR / 255.0, mG / 255.0, mB / 255.0, alpha);

    // Baseline origin: the ascent below the top, along the rotated downward direction.
    const double angle = mFont->RotationTenths() * 3.141592653589793 / 1800.0;
    // Unrotated, the pen starts at x and the ascent below rect.T. At 900 tenths the ascent offset
    // points right instead of down.
    double penX = x * 64.0 + std::sin(angle) * mFont->Ascent() * 64.0;
    double penY = rect.T * 64.0 + std::cos(angle) * mFont->Ascent() * 64.0;
    for (const Glyph* g : glyphs)
    {
        if (g->width > 0 && g->height > 0)
        {
            // The mask borrows the cached coverage without copying it, so it is destroyed before
            // the lock is released.
            cairo_surface_t* mask = cairo_image_surface_create_for_data(
                const_cast<uint8_t*>(g->coverage.data()), CAIRO_FORMAT_A8, g->width, g->height, g->stride);
            // Only the drawn position is rounded. The pen keeps its fraction, so rounding errors
            // do not build up along the line.
            const double gx = std::floor(penX / 64.0 + 0.5) + g->left;
            const double gy = std::floor(penY / 64.0 + 0.5) - g->top;
            cairo_mask_surface(cr, mask, gx, gy);
            cairo_surface_destroy(mask);
        }
        penX += g->advanceX;
        // FreeType's y runs up and cairo's runs down, hence the subtraction here and for the
        // glyph's top.
        penY -= g->advanceY;
    }
    cairo_destroy(cr);
    return extent;
}
