/*
 * Paints a strip of equal frames into a new bitmap, each filled with translucent purple, then
 * outlined and crossed in magenta.
 */
#include "editor/draw/KitPlaceholder.h"

#include "editor/draw/KitBitmap.h"

#include <cairo.h>

std::unique_ptr<KitMemBitmap> KitPlaceholder(int width, int height, int frames)
{
    std::unique_ptr<KitMemBitmap> bitmap = KitMemBitmap::Create(width, height);
    if (!bitmap)
        return nullptr;
    if (frames < 1)
        frames = 1;
    // A height of 100 with 3 frames gives 33 each, and the last row stays transparent.
    const int frameH = height / frames;  // whole pixels
    cairo_t* cr = cairo_create(bitmap->Surface());
    cairo_set_line_width(cr, 2.0);
    for (int f = 0; f < frames; ++f)
    {
        const double y = f * frameH;
        cairo_rectangle(cr, 0, y, width, frameH);
        cairo_set_source_rgba(cr, 0.5, 0.0, 0.5, 0.35);
        cairo_fill(cr);
        // Inset by one pixel, the 2-wide stroke stays inside its own frame.
        cairo_rectangle(cr, 1, y + 1, width - 2, frameH - 2);
        cairo_move_to(cr, 1, y + 1);
        cairo_line_to(cr, width - 1, y + frameH - 1);
        cairo_move_to(cr, width - 1, y + 1);
        cairo_line_to(cr, 1, y + frameH - 1);
        cairo_set_source_rgb(cr, 1.0, 0.0, 1.0);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return bitmap;
}
