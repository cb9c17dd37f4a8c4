#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cstdint>

// Shows 32-bit images (bytes blue, green, red, alpha, opaque) in a window:
// through MIT-SHM where the server has it and shared memory attaches, else
// with XPutImage. An image scale times the editor's size holds the pixels,
// each editor pixel a scale x scale block. Main thread.
class X11Blitter
{
public:
    // width, height: the editor's size; the window is scale times as large.
    X11Blitter(Display* display, Window window, Visual* visual, int depth, int width, int height, int scale);
    ~X11Blitter();
    X11Blitter(const X11Blitter&) = delete;
    X11Blitter& operator=(const X11Blitter&) = delete;

    bool Ok() const { return mImage != nullptr; }
    bool SharedMemory() const { return mShared; }
    // Shows the rectangle (x, y, w, h) of pixels (span pixels per row), in editor pixels.
    void Show(const uint32_t* pixels, int span, int x, int y, int w, int h);

private:
    void CreateShared();
    void CreatePlain();
    unsigned long PixelFor(uint32_t bgra) const;

    Display* mDisplay;
    Window mWindow;
    Visual* mVisual;
    int mDepth;
    int mWidth, mHeight, mScale;
    GC mGc = nullptr;
    XImage* mImage = nullptr;
    XShmSegmentInfo mShm{};
    bool mShared = false;
    bool mDirect = false;  // the image's pixels are the kit's bytes as they stand
};
