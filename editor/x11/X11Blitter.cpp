/*
 * Shows rectangles of the editor's 32-bit pixels in an X window through one client-side image as
 * large as the scaled view. The constructor tries shared memory first and falls back to a plain
 * image. Show clips the rectangle, scales it into the image, by a direct copy when the layouts
 * match and pixel by pixel otherwise, and sends that part to the server. The connection must stay
 * open until the destructor has run.
 */
#include "editor/x11/X11Blitter.h"

#include "editor/x11/X11ErrorTrap.h"
#include "editor/x11/X11Screen.h"

#include <X11/Xutil.h>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

X11Blitter::X11Blitter(Display* display, Window window, Visual* visual, int depth, int width, int height, int scale)
    : mDisplay(display), mWindow(window), mVisual(visual), mDepth(depth), mWidth(width), mHeight(height), mScale(scale)
{
    mGc = XCreateGC(mDisplay, mWindow, 0, nullptr);
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(mDisplay, &major, &minor, &pixmaps))
        CreateShared();
    if (!mImage)
        CreatePlain();
    // The direct copy needs the source's exact layout, and rows without padding, because it is
    // given the image width as the row length.
    mDirect = mImage && mImage->bits_per_pixel == 32 && mImage->byte_order == LSBFirst &&
              mImage->red_mask == 0xff0000 && mImage->green_mask == 0xff00 && mImage->blue_mask == 0xff &&
              mImage->bytes_per_line == mImage->width * 4;
}

X11Blitter::~X11Blitter()
{
    if (mShared)
    {
        // The sync makes sure the server has handled the detach before the memory is unmapped
        // here.
        XShmDetach(mDisplay, &mShm);
        XSync(mDisplay, False);
        shmdt(mShm.shmaddr);
    }
    if (mImage)
    {
        if (mShared)
            mImage->data = nullptr;
        // For a plain image this also frees the pixel buffer from CreatePlain.
        XDestroyImage(mImage);
    }
    if (mGc)
        XFreeGC(mDisplay, mGc);
}

void X11Blitter::CreateShared()
{
    XImage* image = XShmCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap, nullptr, &mShm,
                                    static_cast<unsigned>(mWidth * mScale), static_cast<unsigned>(mHeight * mScale));
    if (!image)
        return;
    mShm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (mShm.shmid < 0)
    {
        XDestroyImage(image);
        return;
    }
    mShm.shmaddr = image->data = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
    mShm.readOnly = False;
    bool attached = false;
    // shmat reports failure as -1, not as null.
    if (mShm.shmaddr != reinterpret_cast<char*>(-1))
    {
        // A server on another machine cannot attach: plain images then.
        X11ErrorTrap trap(mDisplay);
        // XShmAttach only sends the request; a refusal comes back later as an X error, which the
        // trap reports.
        attached = XShmAttach(mDisplay, &mShm) && !trap.Failed();
    }
    // Marked for removal now; it goes when both sides have detached.
    shmctl(mShm.shmid, IPC_RMID, nullptr);
    if (!attached)
    {
        if (mShm.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(mShm.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        return;
    }
    mImage = image;
    mShared = true;
}

void X11Blitter::CreatePlain()
{
    const unsigned w = static_cast<unsigned>(mWidth * mScale), h = static_cast<unsigned>(mHeight * mScale);
    mImage = XCreateImage(mDisplay, mVisual, static_cast<unsigned>(mDepth), ZPixmap, 0, nullptr, w, h, 32, 0);
    if (!mImage)
        return;
    // Allocated with calloc because XDestroyImage releases the data with free.
    mImage->data = static_cast<char*>(std::calloc(static_cast<size_t>(mImage->bytes_per_line), h));
    if (!mImage->data)
    {
        XDestroyImage(mImage);
        mImage = nullptr;
    }
}

unsigned long X11Blitter::PixelFor(uint32_t bgra) const
{
    // Fits an 8-bit component into the bits of a mask. For mask 0xf800 the shift is 11 and the
    // width 5, so 0x80 becomes 0x80 >> 3 = 16, then 16 << 11 = 0x8000. Masks wider than 8 bits
    // shift the component up instead.
    auto place = [](unsigned long component, unsigned long mask) {
        if (mask == 0)
            return 0ul;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        unsigned long bits = mask >> shift;
        int width = 0;
        while ((bits >> width) & 1)
            ++width;
        const unsigned long value = width >= 8 ? component << (width - 8) : component >> (8 - width);
        return (value << shift) & mask;
    };
    return place((bgra >> 16) & 0xff, mImage->red_mask) | place((bgra >> 8) & 0xff, mImage->green_mask) |
           place(bgra & 0xff, mImage->blue_mask);
}

void X11Blitter::Show(const uint32_t* pixels, int span, int x, int y, int w, int h)
{
    if (!mImage)
        return;
    // A negative start shortens the rectangle: x = -3 with w = 10 becomes x = 0 with w = 7. The
    // source is indexed from the editor's top left corner, so pixels needs no adjusting.
    if (x < 0)
    {
        w += x;
        x = 0;
    }
    if (y < 0)
    {
        h += y;
        y = 0;
    }
    if (x + w > mWidth)
        w = mWidth - x;
    if (y + h > mHeight)
        h = mHeight - y;
    if (w <= 0 || h <= 0)
        return;
    // In the slow path, dividing by the scale repeats source pixels: at scale 2, columns 6 and 7
    // both read column 3.
    if (mDirect)
        X11ScalePixels(pixels, span, reinterpret_cast<uint32_t*>(mImage->data), mImage->width, x, y, w, h, mScale);
    else
        for (int row = y * mScale; row < (y + h) * mScale; ++row)
            for (int col = x * mScale; col < (x + w) * mScale; ++col)
                XPutPixel(mImage, col, row, PixelFor(pixels[static_cast<size_t>(row / mScale) * span + col / mScale]));
    const int sx = x * mScale, sy = y * mScale;
    const unsigned sw = static_cast<unsigned>(w * mScale), sh = static_cast<unsigned>(h * mScale);
    if (mShared)
    {
        XShmPutImage(mDisplay, mWindow, mGc, mImage, sx, sy, sx, sy, sw, sh, False);
        // The server reads the segment later: wait until it has, before the next write into it.
        XSync(mDisplay, False);
    }
    else
        XPutImage(mDisplay, mWindow, mGc, mImage, sx, sy, sx, sy, sw, sh);
}
