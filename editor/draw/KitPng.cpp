/*
 * Converts between PNG images and the kit's bitmaps through libpng's simplified API. Loading
 * decodes straight alpha directly into a new bitmap and premultiplies it in place. Both writers go
 * through FillImage, which undoes the premultiplication into a tightly packed RGBA buffer, and
 * then send that buffer to memory or to a file. Both conversions round to bytes, so translucent
 * colours can shift slightly on a round trip.
 */
#include "editor/draw/KitPng.h"

#include "editor/draw/KitBitmap.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

std::unique_ptr<KitMemBitmap> KitLoadPng(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return nullptr;
    image.format = PNG_FORMAT_BGRA;  // straight alpha, matches the bitmap's byte order
    std::unique_ptr<KitMemBitmap> bitmap =
        KitMemBitmap::Create(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!bitmap)
    {
        // The header has been read but finish_read will not run, so libpng's read state has to be
        // released here.
        png_image_free(&image);
        return nullptr;
    }
    uint32_t* pixels = bitmap->Pixels();
    // Counted in one-byte components and taken from RowSpan, so any padding at the end of a row is
    // skipped.
    const png_int_32 stride = bitmap->RowSpan() * 4;
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr))
    {
        png_image_free(&image);
        return nullptr;
    }
    // The bitmap holds premultiplied alpha.
    for (int y = 0; y < bitmap->Height(); ++y)
    {
        uint8_t* p = reinterpret_cast<uint8_t*>(pixels + static_cast<size_t>(y) * bitmap->RowSpan());
        for (int x = 0; x < bitmap->Width(); ++x, p += 4)
        {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            // Colour 200 at alpha 128 becomes (25600 + 127) / 255 = 100. The loop stops before
            // byte 3, so alpha itself is kept.
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
    bitmap->MarkDirty();
    return bitmap;
}

namespace
{
// 8-bit straight RGBA rows, as libpng's simplified API takes them.
void FillImage(const KitBitmap& bitmap, png_image& image, std::vector<uint8_t>& rgba)
{
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    const uint32_t* pixels = bitmap.Pixels();
    for (int y = 0; y < h; ++y)
    {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(pixels + static_cast<size_t>(y) * bitmap.RowSpan());
        uint8_t* d = rgba.data() + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, s += 4, d += 4)
        {
            const unsigned a = s[3];
            // Reverses the premultiplication: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
            // Alpha 0 is handled apart to avoid dividing by zero, and the minimum caps a colour
            // byte that exceeds its alpha.
            const auto straight = [a](unsigned c) -> uint8_t {
                return a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
            };
            d[0] = straight(s[2]);
            d[1] = straight(s[1]);
            d[2] = straight(s[0]);
            d[3] = static_cast<uint8_t>(a);
        }
    }

    image = png_image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
}
}

bool KitEncodePng(const KitBitmap& bitmap, std::vector<uint8_t>& png)
{
    png_image image{};
    std::vector<uint8_t> rgba;
    FillImage(bitmap, image, rgba);
    // Cleared before the first call that can fail, so each failure path leaves it empty.
    png.clear();
    png_alloc_size_t size = 0;
    const png_int_32 stride = bitmap.Width() * 4;
    // This libpng macro takes image and size by name, not by address, and only reports the bytes
    // needed.
    if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), stride, nullptr))
        return false;
    png.resize(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), stride, nullptr))
    {
        png.clear();
        return false;
    }
    png.resize(size);
    return true;
}

bool KitWritePng(const KitBitmap& bitmap, const std::string& path)
{
    png_image image{};
    std::vector<uint8_t> rgba;
    FillImage(bitmap, image, rgba);
    const int w = bitmap.Width();
    // Next to the destination, so the rename stays within one folder.
    const std::string temp = path + ".tmp";
    if (!png_image_write_to_file(&image, temp.c_str(), 0, rgba.data(), w * 4, nullptr))
    {
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
