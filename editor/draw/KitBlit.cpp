/*
 * Draws a clipped rectangle of one bitmap onto another through cairo. The request is trimmed to
 * the source and then to the target, and cutting a left or top edge moves both origins together,
 * so the remaining pixels keep their alignment.
 */
#include "editor/draw/KitBlit.h"

#include "editor/draw/KitBitmap.h"

#include <cairo.h>

#include <algorithm>

void KitBlit(KitBitmap& target, const KitBitmap& source, int tx, int ty, int sx, int sy, int w, int h, float opacity,
             KitBlitMode mode)
{
    // Clip against the source first, moving the target origin along.
    if (sx < 0)
    {
        // With sx = -3 and w = 10, tx moves right by 3, w becomes 7 and sx becomes 0.
        tx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0)
    {
        ty -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min(w, source.Width() - sx);
    h = std::min(h, source.Height() - sy);
    // Then against the target.
    if (tx < 0)
    {
        sx -= tx;
        w += tx;
        tx = 0;
    }
    if (ty < 0)
    {
        sy -= ty;
        h += ty;
        ty = 0;
    }
    w = std::min(w, target.Width() - tx);
    h = std::min(h, target.Height() - ty);
    // Written as a negated comparison so that a NaN opacity is rejected too.
    if (w <= 0 || h <= 0 || !(opacity > 0.0f))
        return;

    cairo_t* cr = cairo_create(target.Surface());
    cairo_set_operator(cr, mode == KitBlitMode::Copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    // Places the source surface so that its pixel (sx, sy) lands on (tx, ty).
    cairo_set_source_surface(cr, source.Surface(), tx - sx, ty - sy);
    cairo_rectangle(cr, tx, ty, w, h);
    // Without the clip, a Copy would also clear target pixels that the source surface does not
    // cover.
    cairo_clip(cr);
    if (opacity >= 1.0f)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, opacity);
    cairo_destroy(cr);
}
