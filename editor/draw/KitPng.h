#pragma once

#include <memory>
#include <string>

class KitBitmap;
class KitMemBitmap;

// Decodes a PNG file with libpng, alpha kept; null on any failure.
std::unique_ptr<KitMemBitmap> KitLoadPng(const std::string& path);

// Writes the bitmap as an 8-bit RGBA PNG through a temporary file renamed into
// place, so a failed write never leaves a partial file. False on failure.
bool KitWritePng(const KitBitmap& bitmap, const std::string& path);
