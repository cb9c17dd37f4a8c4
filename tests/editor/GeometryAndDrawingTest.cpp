/*
 * Checks the drawing layer from rectangles up to finished pixels: overlap and union rules, blits,
 * PNG files, text and strip frames. Editor drawing goes into the back buffer of a 100 by 100
 * offscreen editor, and the tests read it back as pixels or as a measured rectangle. Pixels are
 * 32-bit words with alpha on top, then red, green and blue, the colours premultiplied by alpha.
 * Rows lie RowSpan words apart, so indices into lower rows use it and not the width.
 */
#include "editor/IBitmapControl.h"
#include "editor/IGraphics.h"
#include "editor/IRECT.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitBlit.h"
#include "editor/draw/KitPng.h"
#include "editor/draw/KitText.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace
{
// The rule is lopsided: an area meets a control if its right edge is at or beyond the control's
// left edge, but its left edge must lie before the control's right edge. With the control at 10 to
// 20, a right edge of 10 meets and a left edge of 20 does not. The order of the two rectangles
// therefore matters.
TEST(IRECTTest, MeetsCountsTouchingRightAndBottomEdges)
{
    const IRECT control(10, 10, 20, 20);
    EXPECT_TRUE(IRECT(0, 0, 10, 15).Meets(control));     // right edge on the control's left edge
    EXPECT_TRUE(IRECT(12, 0, 14, 10).Meets(control));    // bottom edge on its top edge
    EXPECT_FALSE(IRECT(20, 10, 30, 20).Meets(control));  // left edge on its right edge
    EXPECT_FALSE(IRECT(10, 20, 20, 30).Meets(control));  // top edge on its bottom edge
    EXPECT_FALSE(IRECT().Meets(control));
    EXPECT_FALSE(control.Meets(IRECT()));
}

TEST(IRECTTest, UnionIgnoresEmptyRectanglesOnly)
{
    const IRECT a(5, 6, 7, 8);
    EXPECT_EQ(IRECT().Union(IRECT()), IRECT());
    EXPECT_EQ(IRECT().Union(a), a);
    EXPECT_EQ(a.Union(IRECT()), a);
    // Zero height with non-zero coordinates is not empty.
    EXPECT_EQ(a.Union(IRECT(100, 50, 120, 50)), IRECT(5, 6, 120, 50));
    EXPECT_FALSE(IRECT().Contains(0, 0));
    EXPECT_TRUE(a.Contains(5, 6));
    // The right and bottom edges are left out: x 7 is outside 5 to 7.
    EXPECT_FALSE(a.Contains(7, 7));
}

// Draws one state of a strip at the top left, as a control would.
class StripProbe : public IControl
{
public:
    StripProbe(IEditorParams* plug, const IStripBitmap& strip, int state)
        : IControl(plug, IRECT(0, 0, strip.W, strip.FrameH())), mStrip(strip), mState(state)
    {
    }
    bool Draw(IGraphics& g) override
    {
        ++mDraws;
        g.DrawStripFrame(mStrip, mRect, mState, nullptr);
        return true;
    }
    IStripBitmap mStrip;
    int mState;
    int mDraws = 0;
};

class DrawingTest : public ::testing::Test
{
protected:
    DrawingTest() : mGraphics(&mPlug, 100, 100, 0, "") { mGraphics.PrepareBackBuffer(); }

    // A strip whose every row holds its own y in red and green, opaque.
    IStripBitmap RowCodedStrip(int height, int frames)
    {
        // The fixture keeps the bitmap because the strip holds only a plain pointer to it; a
        // second call frees the first strip's bitmap.
        mBitmap = KitMemBitmap::Create(2, height);
        uint32_t* p = mBitmap->Pixels();
        // The row is split over two colour bytes since it can exceed 255: row 5340 is 20 * 256 +
        // 220, so red 20 and green 220.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 2; ++x)
                p[y * mBitmap->RowSpan() + x] = 0xff000000u | static_cast<uint32_t>((y >> 8) << 16) |
                                                static_cast<uint32_t>((y & 255) << 8);
        mBitmap->MarkDirty();
        IStripBitmap strip;
        strip.mBitmap = mBitmap.get();
        strip.W = 2;
        strip.H = height;
        strip.N = frames;
        return strip;
    }
    int SourceRowDrawn() const
    {
        // The top-left pixel is where the probe puts the first row of the chosen frame.
        const uint32_t px = mGraphics.BackBuffer()->Pixels()[0];
        return static_cast<int>(((px >> 16) & 255) << 8 | ((px >> 8) & 255));
    }

    EditorTestPlug mPlug;
    IGraphicsOffscreen mGraphics;
    std::unique_ptr<KitMemBitmap> mBitmap;
};

// 5400 rows in 90 frames make 60 rows a frame, and state s starts at row (s - 1) * 60: state 2 at
// 60, state 90 at 5340. State 0 is drawn as state 1 instead of reading above the strip.
TEST_F(DrawingTest, StripFrameSourceRows)
{
    const IStripBitmap strip = RowCodedStrip(5400, 90);
    auto* probe = new StripProbe(&mPlug, strip, 0);
    mGraphics.AttachControl(probe);
    const struct
    {
        int state, row;
    } cases[] = {{0, 0}, {1, 0}, {2, 60}, {90, 5340}};
    for (const auto& c : cases)
    {
        probe->mState = c.state;
        mGraphics.Redraw(IRECT(0, 0, 100, 100));
        EXPECT_EQ(SourceRowDrawn(), c.row) << "state " << c.state;
    }
}

TEST_F(DrawingTest, RedrawDrawsControlsMeetingTheAreaAndShowsTheBuffer)
{
    const IStripBitmap strip = RowCodedStrip(60, 1);
    auto* probe = new StripProbe(&mPlug, strip, 1);  // rectangle (0, 0, 2, 60)
    mGraphics.AttachControl(probe);
    EXPECT_TRUE(mGraphics.Redraw(IRECT(2, 0, 50, 50)));  // starts on its right edge: does not meet
    EXPECT_EQ(probe->mDraws, 0);
    EXPECT_TRUE(mGraphics.Redraw(IRECT(-10, 5, 0, 50)));  // ends on its left edge: meets
    EXPECT_EQ(probe->mDraws, 1);
    EXPECT_FALSE(probe->NeedsRedraw());
    // Both redraws reach the screen, including the one that drew no control.
    EXPECT_EQ(mGraphics.ScreenUpdates(), 2);
}

TEST_F(DrawingTest, CollectDirtyAreaWithOnlyAnEmptyDirtyRectangle)
{
    class Empty : public IControl
    {
    public:
        explicit Empty(IEditorParams* plug) : IControl(plug, IRECT()) {}
        bool Draw(IGraphics&) override { return true; }
    };
    mGraphics.AttachControl(new Empty(&mPlug));
    IRECT area;
    // True says that a control is dirty, not that there is something to paint: the area can still
    // be empty.
    EXPECT_TRUE(mGraphics.CollectDirtyArea(area));
    EXPECT_TRUE(area.Empty());
}

TEST_F(DrawingTest, EmptyEditorRedrawsNothingAndSucceeds)
{
    EXPECT_TRUE(mGraphics.Redraw(IRECT(0, 0, 100, 100)));
    // Unlike a redraw that merely misses its controls, an editor with none does not update the
    // screen.
    EXPECT_EQ(mGraphics.ScreenUpdates(), 0);
}

// The numbers after the bitmaps are target x and y, source x and y, width and height. A part
// outside either bitmap is dropped and the rest keeps its place. Copy overwrites alpha too, so (3,
// 3) ends half transparent. Blend at (1, 1) adds the premultiplied red 128 to blue 255 * (1 - 128
// / 255) = 127, and alpha comes back to 255.
TEST_F(DrawingTest, BlitClipsToBothBitmapsAndHonoursModes)
{
    auto target = KitMemBitmap::Create(4, 4);
    auto source = KitMemBitmap::Create(2, 2);
    uint32_t* s = source->Pixels();
    s[0] = 0x80800000u;  // half-transparent red, premultiplied
    s[1] = s[source->RowSpan()] = s[source->RowSpan() + 1] = 0xff00ff00u;
    source->MarkDirty();
    uint32_t* t = target->Pixels();
    for (int i = 0; i < 4 * target->RowSpan(); ++i)
        t[i] = 0xff0000ffu;
    target->MarkDirty();

    KitBlit(*target, *source, 3, 3, 0, 0, 5, 5, 1.0f, KitBlitMode::Copy);    // only (3, 3) lies inside
    KitBlit(*target, *source, -1, -1, 0, 0, 2, 2, 1.0f, KitBlitMode::Copy);  // only source (1, 1) lands at (0, 0)
    KitBlit(*target, *source, 1, 1, 0, 0, 1, 1, 1.0f, KitBlitMode::Blend);
    KitBlit(*target, *source, 2, 2, 0, 0, 0, 3, 1.0f, KitBlitMode::Copy);  // zero-sized: nothing
    t = target->Pixels();
    const int span = target->RowSpan();
    EXPECT_EQ(t[3 * span + 3], 0x80800000u);
    EXPECT_EQ(t[0], 0xff00ff00u);
    EXPECT_EQ(t[1], 0xff0000ffu);
    // Red at half alpha over opaque blue.
    const uint32_t blended = t[span + 1];
    EXPECT_EQ(blended >> 24, 0xffu);
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 255), 128, 1);
    EXPECT_NEAR(static_cast<int>(blended & 255), 127, 1);
    EXPECT_EQ(t[2 * span + 2], 0xff0000ffu);
}

// PNG stores colours without the alpha factor, so the red 0x40 at alpha 0x80 is written as 64 *
// 255 / 128, about 127.5, and multiplied again on loading. The rounding can shift it by 1; opaque
// pixels stay exact.
TEST_F(DrawingTest, PngRoundTripKeepsSizeAndAlpha)
{
    auto bitmap = KitMemBitmap::Create(3, 2);
    uint32_t* p = bitmap->Pixels();
    p[0] = 0xff102030u;
    p[1] = 0x00000000u;
    p[2] = 0x80400000u;
    bitmap->MarkDirty();
    const std::string path = ::testing::TempDir() + "/kit-roundtrip.png";
    ASSERT_TRUE(KitWritePng(*bitmap, path));
    auto loaded = KitLoadPng(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(loaded->Height(), 2);
    EXPECT_EQ(loaded->Pixels()[0], 0xff102030u);
    EXPECT_EQ(loaded->Pixels()[1], 0u);
    EXPECT_EQ(loaded->Pixels()[2] >> 24, 0x80u);
    EXPECT_NEAR(static_cast<int>((loaded->Pixels()[2] >> 16) & 255), 0x40, 1);
    std::remove(path.c_str());
    // A missing file and a file that is no PNG both give null.
    EXPECT_FALSE(KitLoadPng(path));
    EXPECT_FALSE(KitLoadPng(CIRRANE_SOURCE_DIR "/README.md"));
}

TEST_F(DrawingTest, RenderTextMeasuresAndAligns)
{
    IText style("Tahoma", 14, IText::kStyleBold, IColor(), IText::kAlignCenter);
    IRECT unchanged(1, 2, 3, 4);
    // With no text the call succeeds and the rectangle keeps its four numbers, whether measuring
    // or drawing.
    EXPECT_TRUE(mGraphics.RenderText(style, "", unchanged, true));
    EXPECT_TRUE(mGraphics.RenderText(style, nullptr, unchanged, false));
    EXPECT_EQ(unchanged, IRECT(1, 2, 3, 4));

    // Find a text of odd width, where centring has to pick a side.
    const char* texts[] = {"i", "ii", "iii", "W", "WW", "Wi", "ELEVATION", "AZIMUTH", "x1"};
    int width = 0;
    const char* odd = nullptr;
    for (const char* t : texts)
    {
        IRECT r(0, 0, 0, 0);
        ASSERT_TRUE(mGraphics.RenderText(style, t, r, true));
        width = r.R - r.L;
        if (width % 2 == 1)
        {
            odd = t;
            break;
        }
    }
    ASSERT_NE(odd, nullptr);
    IRECT centred(0, 0, 0, 0);
    mGraphics.RenderText(style, odd, centred, true);
    EXPECT_EQ(centred.L, -(width / 2));  // a width of 41 gives -20 .. 21
    EXPECT_EQ(centred.R, centred.L + width);
    EXPECT_EQ(centred.T, 0);
    EXPECT_GT(centred.B, 0);

    IText left = style;
    left.mAlign = IText::kAlignNear;
    // The copy may carry the font pointer cached in style; clearing it makes the copy look up its
    // own.
    left.mCachedFont = nullptr;
    IRECT l(10, 5, 10, 5);
    mGraphics.RenderText(left, odd, l, true);
    EXPECT_EQ(l, IRECT(10, 5, 10 + width, 5 + centred.B));
    IText right = style;
    right.mAlign = IText::kAlignFar;
    right.mCachedFont = nullptr;
    IRECT r(0, 0, 100, 0);
    mGraphics.RenderText(right, odd, r, true);
    // Far alignment holds the right edge at 100 and lets the text extend to the left.
    EXPECT_EQ(r.L, 100 - width);
}

TEST_F(DrawingTest, FontLineHeightMatchesTheRequestedSize)
{
    for (const int size : {12, 14, 20})
    {
        IText style("Tahoma", size, IText::kStyleBold, IColor(), IText::kAlignCenter);
        KitCachedFont* font = mGraphics.FontFor(style);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(style.mCachedFont, font);
        EXPECT_NEAR(font->LineHeight(), size, 1) << "size " << size;
        // The same style again comes from the cache.
        IText again("Tahoma", size, IText::kStyleBold, IColor(255, 1, 2, 3), IText::kAlignNear);
        // Colour and alignment differ from the first style, so the cache does not tell fonts apart
        // by them.
        EXPECT_EQ(mGraphics.FontFor(again), font);
    }
}

TEST_F(DrawingTest, TextIsDrawnUnclippedInItsColour)
{
    IText style("Tahoma", 20, IText::kStyleBold, IColor(255, 255, 0, 0), IText::kAlignCenter);
    IRECT zero(50, 40, 50, 40);  // zero-sized: the whole text still shows, centred on x 50
    ASSERT_TRUE(mGraphics.RenderText(style, "HHH", zero, false));
    const KitBitmap* back = mGraphics.BackBuffer();
    // Only fully opaque red is counted, so blended glyph edges are left out. The bounds start
    // outside the 100-pixel buffer, so the first hit replaces both.
    int red = 0, minX = 1000, maxX = -1;
    for (int y = 0; y < back->Height(); ++y)
        for (int x = 0; x < back->Width(); ++x)
            if (back->Pixels()[y * back->RowSpan() + x] == 0xffff0000u)
            {
                ++red;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                EXPECT_GE(y, 40);
            }
    EXPECT_GT(red, 50);
    EXPECT_NEAR((minX + maxX) / 2.0, 50.0, 2.0);
}

TEST_F(DrawingTest, MissingBitmapGetsAPlaceholderOfTheExpectedSize)
{
    const IStripBitmap strip = MissingStrip(mGraphics, 7001, 30, 20, 5);
    ASSERT_NE(strip.mBitmap, nullptr);
    EXPECT_EQ(strip.W, 30);
    EXPECT_EQ(strip.H, 100);
    EXPECT_EQ(strip.FrameH(), 20);
    auto* control = new IBitmapControl(&mPlug, 10, 10, strip);
    mGraphics.AttachControl(control);
    EXPECT_EQ(control->Rect(), IRECT(10, 10, 40, 30));
    // The pixel read next is x 20, y 11, one row below the control's top; the mask compares only
    // red and blue.
    mGraphics.Redraw(IRECT(0, 0, 100, 100));
    // Visible: the placeholder's outline is magenta.
    EXPECT_EQ(mGraphics.BackBuffer()->Pixels()[11 * mGraphics.BackBuffer()->RowSpan() + 20] & 0x00ff00ffu, 0x00ff00ffu);
    // Without an expected size each frame becomes 32 by 32, so three frames give a height of 96.
    const IStripBitmap unknown = mGraphics.LoadBitmapStrip(7002, "absent.png", 3);
    EXPECT_EQ(unknown.W, 32);
    EXPECT_EQ(unknown.H, 96);
}
}  // namespace
