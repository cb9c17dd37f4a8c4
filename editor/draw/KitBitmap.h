#pragma once

#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

// A 32-bit image: bytes blue, green, red, alpha (premultiplied), rows top down.
// Backed by a cairo image surface, which it owns.
class KitBitmap
{
public:
    virtual ~KitBitmap();
    KitBitmap(const KitBitmap&) = delete;
    KitBitmap& operator=(const KitBitmap&) = delete;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // Pixels per row, which may exceed Width().
    int RowSpan() const { return mRowSpan; }
    // Call MarkDirty() after writing through it, so cairo drops any cached copy.
    uint32_t* Pixels();
    const uint32_t* Pixels() const;
    void MarkDirty();

    cairo_surface_t* Surface() const { return mSurface; }

protected:
    explicit KitBitmap(cairo_surface_t* surface);               // takes ownership of a valid image surface
    static cairo_surface_t* NewSurface(int width, int height);  // null on failure

private:
    cairo_surface_t* mSurface;
    int mWidth;
    int mHeight;
    int mRowSpan;
};

// A bitmap decoded from a file or made by a program.
class KitMemBitmap : public KitBitmap
{
public:
    // Transparent black; null when the size is not positive or memory runs out.
    static std::unique_ptr<KitMemBitmap> Create(int width, int height);

private:
    using KitBitmap::KitBitmap;
};

// The editor's back buffer: the image the window layer shows.
class KitSysBitmap : public KitBitmap
{
public:
    static std::unique_ptr<KitSysBitmap> Create(int width, int height);

private:
    using KitBitmap::KitBitmap;
};
