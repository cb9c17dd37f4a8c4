/*
 * Owns the editor's controls and draws them into a back buffer that is then put on screen.
 * CollectDirtyArea gathers the rectangles that need drawing; Redraw sets mClipRect, which bitmap
 * draws are cut to, and lets each control that meets the area draw itself through the helpers
 * here. Bitmaps and fonts come from shared caches, so strips and styles hold borrowed pointers.
 * Until PrepareBackBuffer has run, drawing does nothing, though text can still be measured.
 */
#include "editor/IGraphics.h"

#include "editor/IBitmapControl.h"
#include "editor/IControl.h"
#include "editor/IGraphicsCaches.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitBlit.h"
#include "editor/draw/KitPlaceholder.h"
#include "editor/draw/KitText.h"
#include "framework/IEditorParams.h"
#include "framework/IParam.h"

#include <algorithm>
#include <cmath>
#include <mutex>

IGraphics::IGraphics(IEditorParams* plug, int width, int height, int frameRate)
    : mPlug(plug), mWidth(width), mHeight(height), mFrameRate(frameRate > 0 ? frameRate : 25)
{
}

IGraphics::~IGraphics() = default;

IControl* IGraphics::ControlAt(int index) const
{
    if (index < 0 || index >= ControlCount())
        return nullptr;
    return mControls[static_cast<size_t>(index)].get();
}

void IGraphics::AttachBackground(int bitmapId, const char* fileName, int expectedW, int expectedH)
{
    const IStripBitmap strip = LoadBitmapStrip(bitmapId, fileName, 1, false, expectedW, expectedH);
    auto* background = new IBitmapControl(mPlug, 0, 0, strip, IChannelBlend(IChannelBlend::kBlendCopy, 1.0f));
    background->SetGraphics(this);
    // At the front, since Redraw draws in list order and the background must lie beneath the rest.
    // This moves the other controls up by one, so an index AttachControl gave out before no longer
    // fits.
    mControls.insert(mControls.begin(), std::unique_ptr<IControl>(background));
}

int IGraphics::AttachControl(IControl* control)
{
    control->SetGraphics(this);
    mControls.emplace_back(control);
    return ControlCount() - 1;
}

IStripBitmap IGraphics::LoadBitmapStrip(int bitmapId, const char* fileName, int frames, bool horizontal, int expectedW,
                                        int expectedH)
{
    IBitmapCache& cache = IBitmapCache::Instance();
    KitBitmap* bitmap = cache.Find(bitmapId);
    if (!bitmap)
    {
        std::unique_ptr<KitBitmap> loaded = LoadBitmapFile(bitmapId, fileName ? fileName : "");
        if (loaded)
            bitmap = cache.Add(bitmapId, std::move(loaded));
    }
    if (!bitmap)
    {
        // Without an expected size each frame is 32 by 32: 4 frames give 32 by 128 pixels, or 128
        // by 32 when horizontal.
        const int n = std::max(frames, 1);
        const int w = expectedW > 0 ? expectedW : (horizontal ? 32 * n : 32);
        const int h = expectedH > 0 ? expectedH : (horizontal ? 32 : 32 * n);
        std::unique_ptr<KitMemBitmap> placeholder = KitPlaceholder(w, h, horizontal ? 1 : n);
        if (placeholder)
        {
            bitmap = placeholder.get();
            // Kept here and not in the cache, so a later load of the same id looks for the real
            // bitmap again. mPlaceholders owns it, so the strip must not outlive this object.
            mPlaceholders.push_back(std::move(placeholder));
        }
    }
    IStripBitmap strip;
    strip.mBitmap = bitmap;
    strip.W = bitmap ? bitmap->Width() : 0;
    strip.H = bitmap ? bitmap->Height() : 0;
    strip.N = std::max(frames, 1);
    strip.mHorizontal = horizontal;
    return strip;
}

void IGraphics::PrepareBackBuffer()
{
    mBackBuffer = KitSysBitmap::Create(mWidth, mHeight);
}

void IGraphics::DrawStripFrame(const IStripBitmap& strip, const IRECT& dest, int state, const IChannelBlend* blend)
{
    int srcX = 0;
    int srcY = 0;
    // state counts from 1, and 0 also shows the first frame. A vertical strip 300 high with 3
    // frames starts state 3 at (3 - 1) * 300 / 3 = 200.
    if (strip.N >= 2 && state >= 2)
    {
        // Whole pixels, rounded down: exact for the shipped strips, whose length
        // is a whole number of frames.
        if (strip.mHorizontal)
            srcX = (state - 1) * strip.W / strip.N;
        else
            srcY = (state - 1) * strip.H / strip.N;
    }
    DrawBitmapRegion(strip, dest, srcX, srcY, blend);
}

void IGraphics::DrawBitmapRegion(const IStripBitmap& strip, const IRECT& dest, int srcX, int srcY,
                                 const IChannelBlend* blend)
{
    const IRECT& clip = mClipRect;
    if (!strip.mBitmap || !mBackBuffer || !dest.Meets(clip))
        return;
    // Only the overlap of dest and the clip is drawn, and the source moves by the amount cut off:
    // dest.L 10 with clip.L 25 starts 15 pixels further into the bitmap.
    const int l = std::max(dest.L, clip.L);
    const int t = std::max(dest.T, clip.T);
    const int r = std::min(dest.R, clip.R);
    const int b = std::min(dest.B, clip.B);
    const float weight = blend ? blend->mWeight : 1.0f;
    const KitBlitMode mode = (blend && blend->mMethod == IChannelBlend::kBlendCopy) ? KitBlitMode::Copy
                                                                                    : KitBlitMode::Blend;
    KitBlit(*mBackBuffer, *strip.mBitmap, l, t, srcX + l - dest.L, srcY + t - dest.T, r - l, b - t, weight, mode);
}

KitCachedFont* IGraphics::FontFor(IText& style)
{
    IFontCache& cache = IFontCache::Instance();
    if (KitCachedFont* found = cache.Find(style.mSize, style.mOrientation, style.mStyle, style.mFont))
    {
        // Kept in the style so that RenderText skips the lookup next time; while it is set,
        // RenderText does not look at the style's size or font name.
        style.mCachedFont = found;
        return found;
    }
    const auto make = [&style](int h) {
        const KitFontQuality quality = style.mQuality == IText::kQualityNonAntiAliased ? KitFontQuality::Aliased
                                       : style.mQuality >= IText::kQualityAntiAliased  ? KitFontQuality::Antialiased
                                                                                       : KitFontQuality::Default;
        return KitFont::Create(style.mFont, h, style.mOrientation * 10, style.mStyle == IText::kStyleBold ? 700 : 400,
                               style.mStyle == IText::kStyleItalic, quality);
    };
    int h = std::max(style.mSize, 2);
    std::unique_ptr<KitFont> font = make(h);
    if (!font)
        return nullptr;
    auto cached = std::make_unique<KitCachedFont>(std::move(font));
    const int lineHeight = cached->LineHeight();
    // The font may come out taller or lower than asked. For size 20 with a line height of 25 the
    // second try is 20 * 20 / 25 = 16.
    if (lineHeight != h && lineHeight > 0)
    {
        // A second try scaled so the rendered line height matches the size.
        h = std::max(static_cast<int>(std::lround(static_cast<double>(h) * h / lineHeight)), 2);
        std::unique_ptr<KitFont> second = make(h);
        if (!second)
            return nullptr;
        cached = std::make_unique<KitCachedFont>(std::move(second));
    }
    // Stored under the size asked for, not the corrected h, as that is what Find is given.
    KitCachedFont* stored = cache.Add(style.mSize, style.mOrientation, style.mStyle, style.mFont, std::move(cached));
    style.mCachedFont = stored;
    return stored;
}

bool IGraphics::RenderText(IText& style, const char* text, IRECT& rect, bool measureOnly)
{
    if (!text || !*text)
        return true;
    KitCachedFont* font = style.mCachedFont ? style.mCachedFont : FontFor(style);
    if (!font)
        return false;
    // The font is shared through the cache and carries the text colour, so setting the colour and
    // drawing must happen under one lock.
    std::lock_guard<std::recursive_mutex> lock(font->Mutex());
    font->SetTextColor(style.mColor.A, style.mColor.R, style.mColor.G, style.mColor.B);
    int flags = kKitTextNoClip;
    if (style.mColor.A < 255)
        flags |= kKitTextUseAlpha;
    flags |= style.mAlign == IText::kAlignNear     ? kKitTextLeft
             : style.mAlign == IText::kAlignCenter ? kKitTextCentre
                                                   : kKitTextRight;
    if (measureOnly)
    {
        const KitRect extent = font->DrawText(nullptr, text, KitRect{}, flags | kKitTextMeasure);
        const int w = extent.R - extent.L;
        const int h = extent.B - extent.T;
        // rect keeps the edge or middle the text is aligned to and takes the text's size: centred
        // text 50 wide in 0 to 200 gives 75 to 125.
        if (style.mAlign == IText::kAlignCenter)
        {
            rect.L = static_cast<int>((rect.L + rect.R) * 0.5f) - w / 2;
            rect.R = rect.L + w;
        }
        else if (style.mAlign == IText::kAlignNear)
            rect.R = rect.L + w;
        else
            rect.L = rect.R - w;
        rect.B = rect.T + h;
        return true;
    }
    if (mBackBuffer)
        font->DrawText(mBackBuffer.get(), text, KitRect{rect.L, rect.T, rect.R, rect.B}, flags);
    return true;
}

void IGraphics::UpdateParameterDisplay(int index, double value, bool normalized)
{
    // Controls take normalised values, so a plain one is converted through the parameter; an index
    // the plug-in can't describe changes nothing.
    if (!normalized)
    {
        const IParam* param = mPlug ? mPlug->Describe(index) : nullptr;
        if (!param)
            return;
        value = param->ToNormalized(value);
    }
    // The list is fixed once the editor is built, so walking it needs no lock.
    for (const auto& control : mControls)
        if (control->ParamIdx() == index)
            control->SetValueFromParameter(value);
}

bool IGraphics::CollectDirtyArea(IRECT& area)
{
    bool dirty = false;
    for (const auto& control : mControls)
    {
        // No early exit: NeedsRedraw can also do work, such as taking a file dialog's outcome, so
        // each control must be asked.
        if (control->NeedsRedraw())
        {
            dirty = true;
            area = area.Union(control->Rect());
        }
    }
    return dirty;
}

bool IGraphics::Redraw(const IRECT& area)
{
    std::lock_guard<RecursiveMutex> lock(mLock);
    if (mControls.empty())
        return true;
    mClipRect = area;
    for (const auto& control : mControls)
    {
        if (area.Meets(control->Rect()))
        {
            control->Draw(*this);
            control->MarkClean();
        }
    }
    return DrawToScreen();
}

// Asks for the path of a marker name and cuts ten characters, one separator and the nine of
// dummy.txt; a shorter path gives an empty folder.
void IGraphics::ResourceFolder(std::string& out)
{
    std::string path;
    ResourcePathOf(path, "dummy.txt");
    // Drop the separator and the marker's name.
    out = path.size() >= 10 ? path.substr(0, path.size() - 10) : std::string();
}
