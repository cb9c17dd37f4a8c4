#pragma once

#include "editor/IBitmapControl.h"

// A strip animated by the clock: mCycleRate sweeps per second, optionally
// forwards then backwards and eased. Redraws only when the frame changes.
class IBitmapControlAnim2 : public IBitmapControl
{
public:
    IBitmapControlAnim2(IEditorParams* plug, int x, int y, const IStripBitmap& strip, double cycleRate, bool pingPong,
                        bool eased, const IChannelBlend& blend = IChannelBlend());

    bool Draw(IGraphics& graphics) override;
    bool NeedsRedraw() override;

    // The 0-based frame shown at time nowMs.
    int FrameAt(uint64_t nowMs) const;
    int Frame() const { return mFrame; }
    int ShownFrame() const { return mShownFrame; }

private:
    double mCycleRate;
    bool mPingPong;
    bool mEased;
    int mFrame = 0;
    int mShownFrame = 0;
};
