#pragma once

class KitBitmap;

// A picture or a strip of frames. The bitmap belongs to the process-wide cache.
struct IStripBitmap
{
    KitBitmap* mBitmap = nullptr;
    int W = 0, H = 0;  // the whole image
    int N = 1;         // frames
    bool mHorizontal = false;

    int FrameW() const { return mHorizontal && N > 0 ? W / N : W; }
    int FrameH() const { return !mHorizontal && N > 0 ? H / N : H; }
};
