/*
 * Decodes two PNG files and counts the pixels that differ. A failed load or a size mismatch
 * returns early with the counts still 0, so callers have to look at loaded and sameSize first.
 */
#include "tests/editor/ImageCompare.h"

#include <algorithm>
#include <cstdlib>

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"

ImageDifference CompareImages(const std::string& expectedPath, const std::string& actualPath, int threshold)
{
    ImageDifference result;
    auto expected = KitLoadPng(expectedPath);
    auto actual = KitLoadPng(actualPath);
    if (!expected || !actual)
        return result;
    result.loaded = true;
    result.sameSize = expected->Width() == actual->Width() && expected->Height() == actual->Height();
    if (!result.sameSize)
        return result;
    for (int y = 0; y < expected->Height(); ++y)
        for (int x = 0; x < expected->Width(); ++x)
        {
            const uint32_t a = expected->Pixels()[y * expected->RowSpan() + x];
            // The two images may pad their rows differently even at equal width, hence a row span
            // from each.
            const uint32_t b = actual->Pixels()[y * actual->RowSpan() + x];
            int d = 0;
            // Alpha is compared too, as one of the four bytes.
            for (int shift = 0; shift < 32; shift += 8)
                d = std::max(d, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
            result.worst = std::max(result.worst, d);
            if (d > threshold)
                ++result.differing;
        }
    result.total = expected->Width() * expected->Height();
    return result;
}
