/*
 * Plays a strip by the clock instead of by the control's value. NeedsRedraw picks the current
 * frame and compares it with the one last drawn; Draw paints that pick and records it, so redraws
 * happen only when the frame changes or the base class asks.
 */
#include "editor/IBitmapControlAnim2.h"

#include "editor/IGraphics.h"
#include "editor/MillisecondClock.h"

#include <algorithm>
#include <cmath>

IBitmapControlAnim2::IBitmapControlAnim2(IEditorParams* plug, int x, int y, const IStripBitmap& strip, double cycleRate,
                                         bool pingPong, bool eased, const IChannelBlend& blend)
    : IBitmapControl(plug, x, y, strip, blend), mCycleRate(cycleRate), mPingPong(pingPong), mEased(eased)
{
}

int IBitmapControlAnim2::FrameAt(uint64_t nowMs) const
{
    const int n = mStrip.N;
    if (n < 2 || !(mCycleRate > 0.0))
        return 0;
    const uint64_t period = static_cast<uint64_t>((1.0 / mCycleRate) * 1000.0);
    // A rate above 1000 truncates the period to zero, which would make the modulo below divide by
    // zero.
    if (period == 0)
        return 0;
    const uint64_t span = mPingPong ? 2 * period : period;
    const uint64_t t = nowMs % span;
    int f = static_cast<int>(static_cast<double>(t) / static_cast<double>(period) * n);
    const double pi = 3.141592653589793;
    // Over a ping-pong's second half the cosine itself runs back, so the fold below acts only
    // without easing: with 31 frames and t at 1.5 periods, f is 46 and folds to 62 - 46 - 1 = 15.
    if (mEased)
        f = static_cast<int>((std::cos(static_cast<double>(f) / (n - 1) * pi + pi) + 1.0) * 0.5 * (n - 1));
    if (f >= n)
        f = 2 * n - f - 1;
    return std::clamp(f, 0, n - 1);
}

bool IBitmapControlAnim2::NeedsRedraw()
{
    mFrame = FrameAt(MillisecondClock());
    // The first draw after construction (or a forced one) is not a frame change.
    const bool dirty = mFrame != mShownFrame || IControl::NeedsRedraw();
    return dirty;
}

bool IBitmapControlAnim2::Draw(IGraphics& graphics)
{
    // FrameAt counts from 0, strip states from 1.
    graphics.DrawStripFrame(mStrip, mRect, mFrame + 1, &mBlend);
    mShownFrame = mFrame;
    return true;
}
