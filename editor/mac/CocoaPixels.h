#pragma once

#include <cstdint>
#include <vector>

// Pixel work for showing the back buffer (32-bit pixels, bytes blue, green,
// red, alpha, premultiplied; rows top down). Editor thread.

struct CocoaImage
{
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int rowSpan = 0;  // pixels per row
};

// Doubles the image for a high-density display: each pixel becomes a 2 x 2
// block, each row 2 x width rounded up to a multiple of 4 pixels; no
// smoothing. The result lives in buffer (grown when needed, reused
// otherwise), its start aligned to 32 bytes.
CocoaImage DoubleImage(const CocoaImage& source, std::vector<uint8_t>& buffer);

// The same pixels as bytes red, green, blue, alpha (premultiplied), rows of
// exactly width pixels: the layout GNUstep's bitmap image accepts.
void CopyToRgba(const CocoaImage& source, uint8_t* out);
