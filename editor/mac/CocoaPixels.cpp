/*
 * Reshapes the back buffer for display. Both functions step through the source by rowSpan, so
 * padding at row ends is never copied.
 */
#include "editor/mac/CocoaPixels.h"

#include <cstddef>

CocoaImage DoubleImage(const CocoaImage& source, std::vector<uint8_t>& buffer)
{
    CocoaImage doubled;
    doubled.width = 2 * source.width;
    doubled.height = 2 * source.height;
    // A source width of 5 doubles to 10 and is padded to 12 pixels.
    doubled.rowSpan = (doubled.width + 3) / 4 * 4;
    const size_t bytes = static_cast<size_t>(doubled.rowSpan) * static_cast<size_t>(doubled.height) * 4;
    constexpr size_t kAlign = 32;
    // The spare 32 bytes leave room to shift the start. Growing may move the storage, which
    // invalidates earlier results, so the address is read afterwards.
    if (buffer.size() < bytes + kAlign)
        buffer.resize(bytes + kAlign);
    const auto base = reinterpret_cast<uintptr_t>(buffer.data());
    // An address 20 past a multiple of 32 moves on by 12; the outer remainder keeps an aligned one
    // in place.
    auto* out = reinterpret_cast<uint32_t*>(buffer.data() + (kAlign - base % kAlign) % kAlign);
    for (int y = 0; y < source.height; ++y)
    {
        const uint32_t* in = source.pixels + static_cast<ptrdiff_t>(y) * source.rowSpan;
        uint32_t* row0 = out + static_cast<ptrdiff_t>(2 * y) * doubled.rowSpan;
        uint32_t* row1 = row0 + doubled.rowSpan;
        for (int x = 0; x < source.width; ++x)
        {
            row0[2 * x] = row0[2 * x + 1] = in[x];
            row1[2 * x] = row1[2 * x + 1] = in[x];
        }
    }
    doubled.pixels = out;
    return doubled;
}

// The caller provides width x height x 4 bytes in out.
void CopyToRgba(const CocoaImage& source, uint8_t* out)
{
    for (int y = 0; y < source.height; ++y)
    {
        const auto* in = reinterpret_cast<const uint8_t*>(source.pixels + static_cast<ptrdiff_t>(y) * source.rowSpan);
        for (int x = 0; x < source.width; ++x, in += 4, out += 4)
        {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
}
