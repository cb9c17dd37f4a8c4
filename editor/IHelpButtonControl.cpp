#include "editor/IHelpButtonControl.h"

#include "editor/IGraphics.h"
#include "editor/MillisecondClock.h"
#include "editor/draw/KitBitmap.h"

#include <algorithm>

namespace
{
// Premultiplied 0xAARRGGBB: near-black at 85 % cover, so the text reads over any artwork.
constexpr uint32_t kBoxAlpha = 217;
constexpr uint32_t kBoxGrey = 20 * kBoxAlpha / 255;
constexpr uint32_t kBoxPixel = kBoxAlpha << 24 | kBoxGrey << 16 | kBoxGrey << 8 | kBoxGrey;
}  // namespace

std::unique_ptr<KitMemBitmap> MakeWarningBox(int width, int height)
{
    std::unique_ptr<KitMemBitmap> box = KitMemBitmap::Create(width, height);
    if (box)
    {
        for (int y = 0; y < box->Height(); ++y)
            std::fill_n(box->Pixels() + static_cast<size_t>(y) * box->RowSpan(), box->Width(), kBoxPixel);
        box->MarkDirty();
    }
    return box;
}

IHelpMessageControl::IHelpMessageControl(IEditorParams* plug, const IRECT& rect, const IText& style,
                                         const std::string& text)
    : ITextControl(plug, rect, style, text), mBox(MakeWarningBox(rect.W(), rect.H()))
{
    SetMouseTransparent(true);
    if (mBox)
    {
        mBoxStrip.mBitmap = mBox.get();
        mBoxStrip.W = mBox->Width();
        mBoxStrip.H = mBox->Height();
    }
}

IHelpMessageControl::~IHelpMessageControl() = default;

void IHelpMessageControl::Show()
{
    mShownAtMs = MillisecondClock();
    mShowing = true;
}

bool IHelpMessageControl::Visible() const
{
    // The clock is read only while the message is up (window layers' tests
    // count the clock's readings); one set back before the showing hides the
    // message rather than keeping it.
    if (!mShowing)
        return false;
    const uint64_t now = MillisecondClock();
    return now >= mShownAtMs && now - mShownAtMs < kShownMs;
}

bool IHelpMessageControl::NeedsRedraw()
{
    return Visible() != mDrawnVisible || IControl::NeedsRedraw();
}

bool IHelpMessageControl::Draw(IGraphics& graphics)
{
    // Hidden, it draws nothing: the controls beneath, redrawn first, show through.
    mDrawnVisible = Visible();
    if (!mDrawnVisible)
    {
        mShowing = false;
        return true;
    }
    graphics.DrawBitmapRegion(mBoxStrip, mRect, 0, 0, &mBlend);
    IRECT text(mRect.L + kPaddingX, mRect.T + kPaddingY, mRect.R - kPaddingX, mRect.B - kPaddingY);
    return graphics.RenderText(mText, mString.c_str(), text, false);
}

IHelpButtonControl::IHelpButtonControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip,
                                       std::string manualPath, const IChannelBlend& blend)
    : IBitmapControl(plug, x, y, strip, blend), mManualPath(std::move(manualPath))
{
}

void IHelpButtonControl::OnMouseDown(int x, int y, const IMouseKeys& keys)
{
    // The editor carries on either way; the user learns why nothing opens.
    if (Graphics() && !mManualPath.empty() && !Graphics()->OpenDocument(mManualPath) && mFailureMessage)
        mFailureMessage->Show();
    IControl::OnMouseDown(x, y, keys);
}
