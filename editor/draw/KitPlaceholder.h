#pragma once

#include <memory>

class KitMemBitmap;

// Stands in for artwork that could not be loaded: every frame of a vertical
// strip of the given whole size shows a crossed magenta box, so the gap is
// obvious and the control keeps its size.
std::unique_ptr<KitMemBitmap> KitPlaceholder(int width, int height, int frames);
