#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KitBitmap;
class KitMemBitmap;

// Decodes a PNG file with libpng, alpha kept; null on any failure.
std::unique_ptr<KitMemBitmap> KitLoadPng(const std::string& path);

// Writes the bitmap as an 8-bit RGBA PNG through a temporary file renamed into
// place, so a failed write never leaves a partial file. False on failure.
bool KitWritePng(const KitBitmap& bitmap, const std::string& path);

// The same PNG as KitWritePng writes, as bytes, for a caller that writes the
// file its own way. False (png left empty) on failure.
bool KitEncodePng(const KitBitmap& bitmap, std::vector<uint8_t>& png);
