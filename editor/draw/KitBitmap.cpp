/*
 * Gives a cairo image surface an owner and direct access to its pixels. Both Create functions take
 * a surface from NewSurface, which returns a valid one or null, and pass it to the constructor;
 * the destructor releases it.
 */
#include "editor/draw/KitBitmap.h"

#include <cairo.h>

#include <cassert>

// cairo gives the stride in bytes, four to a pixel: 400 bytes make a row span of 100.
KitBitmap::KitBitmap(cairo_surface_t* surface)
    : mSurface(surface),
      mWidth(cairo_image_surface_get_width(surface)),
      mHeight(cairo_image_surface_get_height(surface)),
      mRowSpan(cairo_image_surface_get_stride(surface) / 4)
{
    assert(cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS);
}

KitBitmap::~KitBitmap()
{
    cairo_surface_destroy(mSurface);
}

uint32_t* KitBitmap::Pixels()
{
    // Completes pending cairo drawing, so the memory holds the current picture.
    cairo_surface_flush(mSurface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(mSurface));
}

const uint32_t* KitBitmap::Pixels() const
{
    cairo_surface_flush(mSurface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(mSurface));
}

void KitBitmap::MarkDirty()
{
    cairo_surface_mark_dirty(mSurface);
}

cairo_surface_t* KitBitmap::NewSurface(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface, not a null pointer, so the status decides.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

std::unique_ptr<KitMemBitmap> KitMemBitmap::Create(int width, int height)
{
    cairo_surface_t* s = NewSurface(width, height);
    // make_unique cannot reach the inherited constructor, which is protected.
    return s ? std::unique_ptr<KitMemBitmap>(new KitMemBitmap(s)) : nullptr;
}

std::unique_ptr<KitSysBitmap> KitSysBitmap::Create(int width, int height)
{
    cairo_surface_t* s = NewSurface(width, height);
    return s ? std::unique_ptr<KitSysBitmap>(new KitSysBitmap(s)) : nullptr;
}
