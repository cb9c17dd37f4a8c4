/*
 * Derives a display scale of 1 or 2 from the X resource text and enlarges pixel rectangles by
 * repeating whole pixels. The two functions share no state; X11ScalePixels needs a scale of at
 * least 1 and images that do not overlap.
 */
#include "editor/x11/X11Screen.h"

#include <cstdlib>
#include <cstring>

int X11ScaleFromResources(const char* resources)
{
    if (!resources)
        return 1;
    // Lines "name:\tvalue"; the last Xft.dpi wins, as in the resource database.
    double dpi = 0.0;
    for (const char* line = resources; *line;)
    {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        static const char kName[] = "Xft.dpi:";
        // Requires at least one character after the colon. A value strtod cannot read counts as 0
        // and so ends as scale 1.
        if (length > sizeof(kName) - 1 && std::strncmp(line, kName, sizeof(kName) - 1) == 0)
            dpi = std::strtod(line + sizeof(kName) - 1, nullptr);
        line += length;
        if (*line == '\n')
            ++line;
    }
    return dpi >= 192.0 ? 2 : 1;
}

void X11ScalePixels(const uint32_t* src, int srcSpan, uint32_t* dst, int dstSpan, int x, int y, int w, int h, int scale)
{
    for (int row = y; row < y + h; ++row)
    {
        const uint32_t* s = src + static_cast<size_t>(row) * srcSpan + x;
        uint32_t* d = dst + static_cast<size_t>(row) * scale * dstSpan + static_cast<size_t>(x) * scale;
        if (scale == 1)
        {
            std::memcpy(d, s, static_cast<size_t>(w) * sizeof(uint32_t));
            continue;
        }
        // With scale 2, the pixel at (3, 1) fills columns 6 and 7 of rows 2 and 3: this loop
        // writes row 2, and the copy below repeats it in row 3.
        for (int i = 0; i < w; ++i)
            for (int k = 0; k < scale; ++k)
                d[i * scale + k] = s[i];
        for (int k = 1; k < scale; ++k)
            std::memcpy(d + static_cast<size_t>(k) * dstSpan, d, static_cast<size_t>(w) * scale * sizeof(uint32_t));
    }
}
