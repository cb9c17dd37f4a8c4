/*
 * Sets colours and draws anchored text on a cairo context for the tool's plots.
 */
#include "tools/cirrane/PlotText.h"

void SetColour(cairo_t* cr, Rgb c)
{
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

void PlotText(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay, double size, bool bold)
{
    cairo_select_font_face(cr, kPlotFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // The baseline lies 0.8 of size below the top: y 100, size 10, ay 0.5 gives 103.
    cairo_move_to(cr, x - ax * e.x_advance, y - ay * size + size * 0.8);
    cairo_show_text(cr, s.c_str());
}
