#pragma once

#include <cairo.h>

#include <string>

// What the tool's PNG plots share: the face, colours and anchored text.
inline constexpr const char* kPlotFace = "DejaVu Sans";

struct Rgb
{
    double r, g, b;
};

void SetColour(cairo_t* cr, Rgb c);
// Text with its anchor: ax 0 left, 0.5 centre, 1 right; ay likewise from the top.
void PlotText(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay, double size = 12.0,
              bool bold = false);
