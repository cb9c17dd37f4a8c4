#pragma once

class KitBitmap;

enum class KitBlitMode
{
    Copy,   // replaces the target's pixels, source alpha included
    Blend,  // composites the source over the target using its alpha
};

// Copies the source region (sx, sy, w, h) to (tx, ty) on the target, scaled by
// opacity (0..1). Clipped to both bitmaps; an empty region draws nothing.
void KitBlit(KitBitmap& target, const KitBitmap& source, int tx, int ty, int sx, int sy, int w, int h, float opacity,
             KitBlitMode mode);
