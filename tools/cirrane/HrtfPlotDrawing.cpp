// The picture of `cirrane hrtf plot`, drawn with cairo: interaural time and
// level differences against Azimuth on top, both ears' magnitude responses
// for a few directions below.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tools/cirrane/AtomicFile.h"
#include "tools/cirrane/HrtfPlot.h"
#include "tools/cirrane/PlotText.h"

namespace
{
constexpr int kWidth = 960, kHeight = 760;
constexpr Rgb kInk{0.15, 0.15, 0.18}, kGrid{0.86, 0.87, 0.9}, kLeft{0.13, 0.4, 0.8}, kRight{0.85, 0.3, 0.12};

// A plotting area in pixels with its value ranges.
struct Panel
{
    double x, y, w, h;
    double xMin, xMax, yMin, yMax;
    // When set, xMin, xMax and each plotted x must be above zero, because X takes logarithms of
    // their ratios.
    bool logX = false;

    double X(double v) const
    {
        // Fraction of the width from the left edge. On a log axis from 100 to 20000, 1000 gives
        // log 10 / log 200 = 0.435, about 161 pixels into a panel 370 wide.
        const double t = logX ? std::log(v / xMin) / std::log(xMax / xMin) : (v - xMin) / (xMax - xMin);
        return x + t * w;
    }
    // Cairo's y grows downwards, so yMin lands on the bottom edge, y + h, and yMax on the top
    // edge, y. The two must differ, since their difference is the divisor.
    double Y(double v) const { return y + h - (v - yMin) / (yMax - yMin) * h; }
};

std::string Number(double v)
{
    char text[32];
    // Values within 1e-9 of a whole number print without decimals, so 45 gives "45" and 7.5 gives
    // "7.5".
    std::snprintf(text, sizeof text, std::fabs(v - std::round(v)) < 1e-9 ? "%.0f" : "%.1f", v);
    return text;
}

// Called after the grid lines and before the curves, so the border covers the ends of the grid and
// the curves lie on top.
void Frame(cairo_t* cr, const Panel& p)
{
    cairo_set_line_width(cr, 1.0);
    SetColour(cr, kInk);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_stroke(cr);
}

void GridX(cairo_t* cr, const Panel& p, double v, const std::string& label)
{
    SetColour(cr, kGrid);
    cairo_move_to(cr, p.X(v), p.y);
    cairo_line_to(cr, p.X(v), p.y + p.h);
    cairo_stroke(cr);
    SetColour(cr, kInk);
    PlotText(cr, label, p.X(v), p.y + p.h + 4, 0.5, 0.0, 11.0);
}

void GridY(cairo_t* cr, const Panel& p, double v, const std::string& label, bool rightSide)
{
    SetColour(cr, kGrid);
    cairo_move_to(cr, p.x, p.Y(v));
    cairo_line_to(cr, p.x + p.w, p.Y(v));
    cairo_stroke(cr);
    SetColour(cr, kInk);
    PlotText(cr, label, rightSide ? p.x + p.w + 5 : p.x - 5, p.Y(v), rightSide ? 0.0 : 1.0, 0.5, 11.0);
}

// Draws n points as one line, asking xs and ys for each index, so callers can plot a field of a
// struct without copying it out first.
void Curve(cairo_t* cr, const Panel& p, int n, const std::function<double(int)>& xs,
           const std::function<double(int)>& ys, Rgb colour, bool dashed)
{
    // The clip to the panel, the dash pattern and the line width last until the restore; without
    // it, labels drawn later outside the panel would be cut away.
    cairo_save(cr);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_clip(cr);
    SetColour(cr, colour);
    cairo_set_line_width(cr, 2.0);
    const double dash[] = {6.0, 4.0};
    // A dash count of 0 turns dashing off, giving a solid line.
    cairo_set_dash(cr, dash, dashed ? 2 : 0, 0.0);
    for (int i = 0; i < n; ++i)
        (i == 0 ? cairo_move_to : cairo_line_to)(cr, p.X(xs(i)), p.Y(std::clamp(ys(i), p.yMin - 1e3, p.yMax + 1e3)));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The smallest multiple of step at or above |v|, at least step.
double Ceiling(double v, double step)
{
    // With step 0.25, 0.68 becomes 0.75. The lower limit of one step matters for all-zero data: a
    // range of -0 to 0 would make Panel::Y divide by zero.
    return std::max(step, std::ceil(std::fabs(v) / step) * step);
}

// Draws two quantities in one rectangle: time read on the left axis, level on the right.
void DrawInteraural(cairo_t* cr, const HrtfPlotSeries& s)
{
    double maxTime = 0.0, maxLevel = 0.0;
    for (const InterauralPoint& q : s.interaural)
    {
        maxTime = std::max(maxTime, std::fabs(q.timeMs));
        maxLevel = std::max(maxLevel, std::fabs(q.levelDb));
    }
    // Both ranges are symmetric about zero, so the two zero lines coincide and a single set of
    // grid lines serves both scales. A largest level of 12.3 dB gives -15 to 15.
    const double t = Ceiling(maxTime, 0.25), l = Ceiling(maxLevel, 5.0);
    Panel time{80, 70, 800, 250, -180, 180, -t, t};
    Panel level = time;
    level.yMin = -l;
    level.yMax = l;

    const char* where[] = {"front", "left", "behind", "right", "front"};
    for (int i = 0; i <= 8; ++i)
    {
        const double a = -180 + 45 * i;
        GridX(cr, time, a, i % 2 == 0 ? Number(a) + " " + where[i / 2] : Number(a));
    }
    for (int i = -2; i <= 2; ++i)
    {
        GridY(cr, time, t * i / 2, Number(t * i / 2), false);
        // The fraction i / 2 puts this label at the same height as the time grid line just drawn,
        // so no second line is needed.
        PlotText(cr, Number(l * i / 2), level.x + level.w + 5, level.Y(l * i / 2), 0.0, 0.5, 11.0);
    }
    Frame(cr, time);
    const int n = static_cast<int>(s.interaural.size());
    auto az = [&](int i) { return s.interaural[i].azimuth; };
    Curve(
        cr, time, n, az, [&](int i) { return s.interaural[i].timeMs; }, kLeft, false);
    Curve(
        cr, level, n, az, [&](int i) { return s.interaural[i].levelDb; }, kRight, false);

    SetColour(cr, kLeft);
    PlotText(cr, "time difference, ms (right ear earlier: up)", time.x, time.y - 18, 0.0, 0.5, 12.0, true);
    SetColour(cr, kRight);
    PlotText(cr, "level difference, dB (right ear louder: up)", time.x + time.w, time.y - 18, 1.0, 0.5, 12.0, true);
    SetColour(cr, kInk);
    PlotText(cr, "Azimuth, degrees", time.x + time.w / 2, time.y + time.h + 22, 0.5, 0.0, 12.0);
}

// The panels share one decibel scale and one frequency axis, so curves can be compared between
// directions. The series must hold at least one frequency, as front() and back() are read
// unconditionally.
void DrawMagnitudes(cairo_t* cr, const HrtfPlotSeries& s)
{
    double top = -1e9;
    for (const EarMagnitudes& m : s.magnitudes)
        for (const auto& ear : m.db)
            for (double v : ear)
                top = std::max(top, v);
    // Rounds the peak up to a multiple of 10 and shows 60 dB below it: a peak of 3.2 gives 10 down
    // to -50, with grid lines at -50, -30, -10 and 10.
    top = std::ceil(top / 10.0) * 10.0;
    const double bottom = top - 60.0;
    const double fLow = s.frequencies.front(), fHigh = s.frequencies.back();

    // The picture has room for two rows of two; directions after the fourth are not drawn.
    for (size_t k = 0; k < s.magnitudes.size() && k < 4; ++k)
    {
        const EarMagnitudes& m = s.magnitudes[k];
        const size_t row = k / 2;  // two panels a row
        // For k = 3 this gives x = 510 and y = 595, so the panel ends at 710, leaving 50 pixels
        // below it for the frequency labels.
        Panel p{80 + (k % 2) * 430.0, 430 + row * 165.0, 370, 115, fLow, fHigh, bottom, top, true};
        for (double f : {100.0, 1000.0, 10000.0})
            if (f >= fLow && f <= fHigh)
                GridX(cr, p, f, f >= 1000 ? Number(f / 1000) + " kHz" : Number(f) + " Hz");
        for (double v = bottom; v <= top; v += 20.0)
            GridY(cr, p, v, Number(v), false);
        Frame(cr, p);
        const int n = static_cast<int>(s.frequencies.size());
        auto f = [&](int i) { return s.frequencies[i]; };
        Curve(
            cr, p, n, f, [&](int i) { return m.db[0][i]; }, kLeft, true);
        Curve(
            cr, p, n, f, [&](int i) { return m.db[1][i]; }, kRight, false);
        // Exact comparison works because ComputeHrtfPlotSeries stores these very values; another
        // azimuth gets its number without a name.
        const char* where = m.azimuth == 180   ? " (front)"
                            : m.azimuth == 90  ? " (right)"
                            : m.azimuth == 0   ? " (behind)"
                            : m.azimuth == -90 ? " (left)"
                                               : "";
        SetColour(cr, kInk);
        PlotText(cr, "Azimuth " + Number(m.azimuth) + where, p.x, p.y - 16, 0.0, 0.5, 12.0, true);
    }
    SetColour(cr, kLeft);
    PlotText(cr, "- - left ear", 80, 385, 0.0, 0.5, 12.0, true);
    SetColour(cr, kRight);
    PlotText(cr, "\u2014 right ear", 180, 385, 0.0, 0.5, 12.0, true);
    SetColour(cr, kInk);
    PlotText(cr, "magnitude, dB, against frequency", 880, 385, 1.0, 0.5, 12.0);
}

// Cairo hands over the encoded PNG in pieces, in order; closure is the string that collects them.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}

bool DrawHrtfPlotPng(const HrtfPlotSeries& series, const std::string& path, std::string& error)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    // A new image surface is all zero, which is black in RGB24, so the white background has to be
    // painted before anything else.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    SetColour(cr, kInk);
    PlotText(cr,
             "Both ears as the plug-in renders them: Elevation " + Number(series.elevation) + ", " +
                 Number(series.sampleRate) + " Hz",
             kWidth / 2.0, 14, 0.5, 0.0, 15.0, true);
    DrawInteraural(cr, series);
    DrawMagnitudes(cr, series);
    // The surface holds its own reference and outlives the context, so it can still be encoded
    // below.
    cairo_destroy(cr);

    std::string png;
    // If the surface could not be created, cairo returns one in an error state and the drawing
    // calls do nothing; its status then surfaces here, so one check covers creation and encoding.
    const bool encoded = cairo_surface_write_to_png_stream(surface, Append, &png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!encoded)
    {
        error = "cannot draw the picture";
        return false;
    }
    // The file is written only once the whole picture is encoded in memory, so an encoding failure
    // never reaches path.
    return WriteFileAtomically(path, png.data(), png.size(), error);
}
