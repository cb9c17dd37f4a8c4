#pragma once

#include <cairo.h>

// Drawing helpers shared by the artwork images. Colours are 0xRRGGBB.
namespace ArtworkShapes
{
constexpr double kPi = 3.141592653589793;

// The marker colour of the direction knobs; used nowhere else in their frames.
constexpr unsigned kAccent = 0x38c8ff;

void SetColor(cairo_t* cr, unsigned rgb, double alpha = 1.0);
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Text centred on (cx, baseline) in DejaVu Sans at a fixed size, unhinted.
void CentredText(cairo_t* cr, const char* text, double cx, double baseline, double size, bool bold);
// Text starting at x, with extra spacing between letters; returns its end x.
double SpacedText(cairo_t* cr, const char* text, double x, double baseline, double size, bool bold, double spacing);

// A head seen from above, nose up, centred on (cx, cy); scale 1 is 40 px wide.
void HeadFromAbove(cairo_t* cr, double cx, double cy, double scale, unsigned fill, unsigned line);
// A head seen from its right side, face to the right, centred on (cx, cy).
void HeadFromSide(cairo_t* cr, double cx, double cy, double scale, unsigned fill, unsigned line);
// The glowing marker of a direction knob at (x, y) and an arrowhead with its tip at (tx, ty)
// pointing away from the marker.
void DirectionMarker(cairo_t* cr, double x, double y, double tx, double ty);
}  // namespace ArtworkShapes
