/*
 * Builds the shapes and lettering of the artwork on a cairo context supplied by the caller.
 * RoundedRect leaves a path for the caller to fill or stroke, while the text, head and marker
 * functions paint at once. The two heads work in their own coordinates around an origin and
 * restore the context afterwards; the other helpers leave their colour, font or line width set.
 */
#include "tools/artwork/ArtworkShapes.h"

#include <cmath>

namespace ArtworkShapes
{
// Splits the colour into bytes and scales each to 0..1: 0x38c8ff becomes 56, 200 and 255, or about
// 0.22, 0.78 and 1. It replaces a gradient set as the source.
void SetColor(cairo_t* cr, unsigned rgb, double alpha)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// Adds four quarter circles clockwise from the top right; cairo_arc joins each to the one before
// with a straight line, which forms the sides. r should be at most half of the shorter side, or
// the corners overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Without this, a current point left by earlier drawing would be joined to the first corner by
    // a stray line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

namespace
{
void SelectFont(cairo_t* cr, double size, bool bold)
{
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Fixed options, so the result does not depend on the desktop's font settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // Keeps letter advances unrounded, which the centring and the letter spacing below are
    // computed from.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}
}  // namespace

void CentredText(cairo_t* cr, const char* text, double cx, double baseline, double size, bool bold)
{
    SelectFont(cr, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    // Centres the advance width, not the inked outline: an advance of 12 around cx = 50 starts the
    // text at 44.
    cairo_move_to(cr, cx - e.x_advance / 2.0, baseline);
    cairo_show_text(cr, text);
}

// Places letters one at a time and adds spacing between them but not after the last. Advances of
// 10 and 12 with spacing 2 from x = 0 put the second letter at 12 and return 24; empty text
// returns x. Each byte is drawn as its own letter, so the text must be ASCII.
double SpacedText(cairo_t* cr, const char* text, double x, double baseline, double size, bool bold, double spacing)
{
    SelectFont(cr, size, bold);
    char letter[2] = {0, 0};
    for (const char* p = text; *p; ++p)
    {
        letter[0] = *p;
        cairo_text_extents_t e;
        cairo_text_extents(cr, letter, &e);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, letter);
        x += e.x_advance + (p[1] ? spacing : 0.0);
    }
    return x;
}

namespace
{
// Fills the current path (kept) white at the light (lx, ly), fading to fill at radius r around (cx, cy).
void FillLit(cairo_t* cr, unsigned fill, double lx, double ly, double cx, double cy, double r)
{
    // Beyond radius r the last colour continues, so parts of a shape outside the circle get plain
    // fill.
    cairo_pattern_t* shade = cairo_pattern_create_radial(lx, ly, 2, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(shade, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(shade, 1, ((fill >> 16) & 0xff) / 255.0, ((fill >> 8) & 0xff) / 255.0,
                                     (fill & 0xff) / 255.0);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
}
}  // namespace

void HeadFromAbove(cairo_t* cr, double cx, double cy, double scale, unsigned fill, unsigned line)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_set_line_width(cr, 1.6);
    // Ears, then the nose, then the skull over both.
    for (int side = -1; side <= 1; side += 2)
    {
        cairo_save(cr);
        cairo_translate(cr, side * 19.0, 1.0);
        // A unit circle under this scale becomes an ellipse 6.4 wide and 13 high. The scale is
        // restored before stroking, as it would stretch the pen too; the path survives because
        // cairo_restore does not touch it.
        cairo_scale(cr, 3.2, 6.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
        SetColor(cr, fill);
        cairo_fill_preserve(cr);
        SetColor(cr, line);
        cairo_stroke(cr);
    }
    // The base at y = -21 lies just inside the skull's edge, so the skull drawn later hides the
    // seam.
    cairo_move_to(cr, -5.5, -21.0);
    cairo_curve_to(cr, -3.0, -27.5, 3.0, -27.5, 5.5, -21.0);
    cairo_close_path(cr);
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, line);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_scale(cr, 18.0, 23.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    FillLit(cr, fill, -4, -6, 0, 0, 24);
    SetColor(cr, line);
    cairo_stroke(cr);
    // Hair line along the top of the head, showing which way is front.
    cairo_move_to(cr, -9.0, -12.0);
    cairo_curve_to(cr, -4.0, -17.0, 4.0, -17.0, 9.0, -12.0);
    SetColor(cr, line, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void HeadFromSide(cairo_t* cr, double cx, double cy, double scale, unsigned fill, unsigned line)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_set_line_width(cr, 1.6);
    // Neck first, the head over it.
    cairo_move_to(cr, -9.0, 14.0);
    cairo_line_to(cr, -11.0, 38.0);
    cairo_line_to(cr, 9.0, 38.0);
    cairo_line_to(cr, 8.0, 16.0);
    cairo_close_path(cr);
    SetColor(cr, fill);
    cairo_fill_preserve(cr);
    SetColor(cr, line);
    cairo_stroke(cr);
    // Profile: back of the skull, crown, forehead, nose, lips, chin, jaw.
    cairo_move_to(cr, -6.0, 20.0);
    cairo_curve_to(cr, -20.0, 16.0, -26.0, 2.0, -24.0, -10.0);
    cairo_curve_to(cr, -21.0, -26.0, -4.0, -31.0, 8.0, -27.0);
    cairo_curve_to(cr, 17.0, -24.0, 21.0, -16.0, 21.0, -8.0);
    cairo_line_to(cr, 27.0, 1.0);
    cairo_line_to(cr, 21.5, 3.0);
    cairo_curve_to(cr, 23.0, 6.0, 21.0, 8.0, 21.5, 10.0);
    cairo_curve_to(cr, 21.0, 15.0, 18.0, 18.0, 12.0, 18.0);
    cairo_curve_to(cr, 6.0, 18.0, 2.0, 20.0, -6.0, 20.0);
    cairo_close_path(cr);
    FillLit(cr, fill, 4, -10, 0, -2, 30);
    SetColor(cr, line);
    cairo_stroke(cr);
    // Ear and eye.
    cairo_save(cr);
    cairo_translate(cr, -3.0, 0.0);
    cairo_scale(cr, 3.6, 6.0);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    SetColor(cr, line, 0.9);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    cairo_arc(cr, 14.5, -8.0, 1.6, 0, 2 * kPi);
    SetColor(cr, line);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The two points must differ, since their distance is a divisor below. The knob painters pass
// points at radius 60 and 35 on one ray, 25 px apart.
void DirectionMarker(cairo_t* cr, double x, double y, double tx, double ty)
{
    const double dx = tx - x;
    const double dy = ty - y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / len;
    const double uy = dy / len;
    // An arrowhead nearer the head, pointing at it: the sound arriving.
    SetColor(cr, kAccent, 0.9);
    cairo_move_to(cr, tx, ty);
    // The base lies 7 px behind the tip, with corners 4.5 px to either side along the
    // perpendicular (-uy, ux). A marker at (80, 20) with its tip at (80, 45) gets corners at
    // (75.5, 38) and (84.5, 38).
    cairo_line_to(cr, tx - ux * 7.0 - uy * 4.5, ty - uy * 7.0 + ux * 4.5);
    cairo_line_to(cr, tx - ux * 7.0 + uy * 4.5, ty - uy * 7.0 - ux * 4.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // Halo, body, highlight.
    cairo_pattern_t* halo = cairo_pattern_create_radial(x, y, 3.0, x, y, 11.0);
    // These channels spell out kAccent, so a change of that colour has to be made here too.
    cairo_pattern_add_color_stop_rgba(halo, 0, 0x38 / 255.0, 0xc8 / 255.0, 1.0, 0.55);
    cairo_pattern_add_color_stop_rgba(halo, 1, 0x38 / 255.0, 0xc8 / 255.0, 1.0, 0.0);
    cairo_set_source(cr, halo);
    cairo_arc(cr, x, y, 11.0, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
    cairo_arc(cr, x, y, 6.0, 0, 2 * kPi);
    SetColor(cr, kAccent);
    cairo_fill_preserve(cr);
    SetColor(cr, 0xffffff, 0.9);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_arc(cr, x - 1.8, y - 1.8, 1.8, 0, 2 * kPi);
    SetColor(cr, 0xffffff, 0.95);
    cairo_fill(cr);
}
}  // namespace ArtworkShapes
