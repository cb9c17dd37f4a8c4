#pragma once

#include <cstdint>
#include <string>

// Facts about the X screen that shape how the editor is shown.

// 2 when the X resources (XResourceManagerString) set Xft.dpi to 192 or more,
// else 1. Null or unparsable resources give 1.
int X11ScaleFromResources(const char* resources);

// Copies the rectangle (x, y, w, h) of a 32-bit image to the same place of a
// target scale times as large, each pixel a scale x scale block (no smoothing).
// Spans count pixels per row.
void X11ScalePixels(const uint32_t* src, int srcSpan, uint32_t* dst, int dstSpan, int x, int y, int w, int h,
                    int scale);
