/*
 * Draws the editor's bitmaps with cairo and writes each as a PNG. Images() is the one table of
 * file name, size and painter; WriteArtwork walks it, giving each painter a new bitmap and
 * context, and ArtworkFileNames reads the names from it. Animated controls are vertical strips:
 * PaintStrip calls a frame painter once per cell with a value from 0 to 1, the cell's top left
 * corner as origin. Sizes and frame counts come from the CirraneArtwork header, while most
 * positions inside a picture are plain pixel numbers that must be changed by hand if a size
 * changes.
 */
#include "tools/artwork/ArtworkPainter.h"

#include "editor/CirraneArtwork.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "tools/artwork/ArtworkShapes.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace ArtworkShapes;
using namespace CirraneArtwork;

namespace
{
// Palette.
constexpr unsigned kPanelEdge = 0x3b4450;
constexpr unsigned kTrack = 0x4a5563;  // knob rings
constexpr unsigned kTick = 0x8995a3;
constexpr unsigned kLegend = 0x9aa6b4;
constexpr unsigned kHeadFill = 0xc7d1dc;
constexpr unsigned kHeadLine = 0x5d6b7b;
constexpr unsigned kInk = 0x2a323c;  // dark text and shapes on the light background
constexpr unsigned kBlue = 0x2a78d0;
// Colours are 0xRRGGBB. This one is also split into channels by hand in PaintBlueKnobFrame,
// because gradient stops take three fractions.
constexpr unsigned kBlueDark = 0x17467f;

using Painter = std::function<void(cairo_t*)>;

// One output file. `name` is both the file name and the text used in error messages; for a strip,
// `h` is the height of all its frames together.
struct Image
{
    const char* name;
    int w, h;
    Painter paint;
};

// Value 0..1 of frame k in a strip of n frames, as the knobs pick frames.
double FrameValue(int k, int n)
{
    // The first frame is 0 and the last exactly 1: with n = 5, frame 3 gives 3 / 4 = 0.75. A strip
    // of one frame gives 0 instead of dividing by zero.
    return n > 1 ? static_cast<double>(k) / (n - 1) : 0.0;
}

// Save and restore around each frame keep its clip, shift, line cap and colour from reaching the
// next one, so frame painters need not reset them.
void PaintStrip(cairo_t* cr, int frameH, int frames, const std::function<void(cairo_t*, double)>& frame)
{
    for (int k = 0; k < frames; ++k)
    {
        cairo_save(cr);
        // The clip is set before the shift, so it is in strip coordinates: with frameH 50, frame 2
        // may touch rows 100 to 149 only. The width is not passed in; 10000 merely leaves it
        // unlimited for any strip narrower than that.
        cairo_rectangle(cr, 0, k * frameH, 10000, frameH);
        cairo_clip(cr);
        cairo_translate(cr, 0, k * frameH);
        frame(cr, FrameValue(k, frames));
        cairo_restore(cr);
    }
}

void PaintBackground(cairo_t* cr)
{
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kBackgroundH);
    cairo_pattern_add_color_stop_rgb(g, 0, 0xec / 255.0, 0xef / 255.0, 0xf3 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0xd6 / 255.0, 0xdc / 255.0, 0xe3 / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so ours can be released here; the other
    // gradients do the same.
    cairo_pattern_destroy(g);
    // A groove between the direction section and the level section.
    cairo_set_line_width(cr, 1.0);
    SetColor(cr, 0xb6bec8);
    // A 1-pixel line centred on 232.5 covers row 232 exactly; at a whole number it would smear
    // over two rows. The white line at 233.5 fills the row just below, which makes the pair look
    // engraved.
    cairo_move_to(cr, 24, 232.5);
    cairo_line_to(cr, kBackgroundW - 24, 232.5);
    cairo_stroke(cr);
    SetColor(cr, 0xffffff, 0.8);
    cairo_move_to(cr, 24, 233.5);
    cairo_line_to(cr, kBackgroundW - 24, 233.5);
    cairo_stroke(cr);
    // Soft wells under the two level knobs.
    for (const double cx : {146.0, 308.0})
    {
        // Full tint up to radius 30, then fading to nothing at 52, the radius of the circle filled
        // below, so the well has no visible edge.
        cairo_pattern_t* well = cairo_pattern_create_radial(cx, 327, 30, cx, 327, 52);
        cairo_pattern_add_color_stop_rgba(well, 0, 0.55, 0.60, 0.67, 0.28);
        cairo_pattern_add_color_stop_rgba(well, 1, 0.55, 0.60, 0.67, 0.0);
        cairo_set_source(cr, well);
        cairo_arc(cr, cx, 327, 52, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(well);
    }
    // Footer band.
    cairo_rectangle(cr, 0, 402, kBackgroundW, kBackgroundH - 402);
    SetColor(cr, 0xc9d0d8);
    cairo_fill(cr);
    SetColor(cr, 0xaeb7c1);
    cairo_move_to(cr, 0, 402.5);
    cairo_line_to(cr, kBackgroundW, 402.5);
    cairo_stroke(cr);
}

void PaintHeadZone(cairo_t* cr)
{
    // The half-pixel inset keeps the 1-pixel border wholly inside the image. The same path serves
    // fill and border, hence cairo_fill_preserve: a plain fill would clear it and leave nothing to
    // stroke.
    RoundedRect(cr, 0.5, 0.5, kHeadZoneW - 1, kHeadZoneH - 1, 9);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kHeadZoneH);
    cairo_pattern_add_color_stop_rgb(g, 0, 0x2a / 255.0, 0x31 / 255.0, 0x3b / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 0x1c / 255.0, 0x21 / 255.0, 0x28 / 255.0);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    SetColor(cr, kPanelEdge);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Which view each ring is.
    SetColor(cr, kLegend);
    CentredText(cr, "TOP VIEW", 31, 16, 8, true);
    CentredText(cr, "SIDE VIEW", kHeadZoneW - 34, 16, 8, true);
}

void PaintHeadAzimuth(cairo_t* cr)
{
    HeadFromAbove(cr, kHeadAzimuthW / 2.0, kHeadAzimuthH / 2.0, 1.05, kHeadFill, kHeadLine);
}

void PaintHeadElevation(cairo_t* cr)
{
    HeadFromSide(cr, kHeadElevationW / 2.0, kHeadElevationH / 2.0 - 4.0, 1.0, kHeadFill, kHeadLine);
}

// Shared by the ring, the ticks and the marker of both direction knobs, so they stay on one
// circle. The 3-pixel stroke reaches 61.5 from the centre, and a smaller cell would clip it.
constexpr double kRingRadius = 60.0;
constexpr double kRingCentre = kDirectionKnobSize / 2.0;

// `toXY` turns a degree value into a point on the ring, which lets the two knobs use different
// zero points and directions. Each tick runs from that point inwards.
void RingTicks(cairo_t* cr, double fromDeg, double toDeg, double stepDeg, double majorDeg,
               const std::function<void(double, double&, double&)>& toXY)
{
    // The small margin keeps the last tick when adding a fractional step overshoots `toDeg` by a
    // rounding error.
    for (double d = fromDeg; d <= toDeg + 1e-9; d += stepDeg)
    {
        // The absolute value makes negative degrees count alike: with majorDeg 30, both -30 and 30
        // are major.
        const bool major = std::fmod(std::fabs(d), majorDeg) < 1e-9;
        double ox, oy, ix, iy;
        toXY(d, ox, oy);
        const double inner = major ? 0.88 : 0.93;
        // Scaling towards the centre gives the length: on a radius of 60, a major tick is 60 *
        // 0.12 = 7.2 pixels long and a minor one 4.2.
        ix = kRingCentre + (ox - kRingCentre) * inner;
        iy = kRingCentre + (oy - kRingCentre) * inner;
        cairo_move_to(cr, ix, iy);
        cairo_line_to(cr, ox, oy);
        SetColor(cr, kTick, major ? 1.0 : 0.6);
        cairo_set_line_width(cr, major ? 1.6 : 1.0);
        cairo_stroke(cr);
    }
}

// Azimuth knob frame: seen from above, nose up; data azimuth A clockwise from
// the front. The parameter maps to A = 180 - Azimuth.
void PaintAzimuthFrame(cairo_t* cr, double value)
{
    // Value 0.75 is Azimuth 90, so A = 90 and the marker is at the right. Value 0.5 is Azimuth 0,
    // A = 180, at the back. The first and last frames, A = 360 and A = 0, both show the front.
    const double azimuth = -180.0 + 360.0 * value;
    const double a = (180.0 - azimuth) * kPi / 180.0;
    const auto toXY = [](double deg, double& x, double& y) {
        // Sine for x and minus cosine for y put 0 degrees at the top and run clockwise, as y grows
        // downwards in the image.
        x = kRingCentre + kRingRadius * std::sin(deg * kPi / 180.0);
        y = kRingCentre - kRingRadius * std::cos(deg * kPi / 180.0);
    };
    cairo_arc(cr, kRingCentre, kRingCentre, kRingRadius, 0, 2 * kPi);
    SetColor(cr, kTrack);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    // Stops at 345 because 360 would draw the tick at 0 again.
    RingTicks(cr, 0, 345, 15, 90, toXY);
    SetColor(cr, kLegend);
    CentredText(cr, "F", kRingCentre, kRingCentre - 45, 9, true);
    CentredText(cr, "B", kRingCentre, kRingCentre + 52, 9, true);
    CentredText(cr, "L", kRingCentre - 49, kRingCentre + 3.5, 9, true);
    CentredText(cr, "R", kRingCentre + 49, kRingCentre + 3.5, 9, true);
    const double x = kRingCentre + kRingRadius * std::sin(a);
    const double y = kRingCentre - kRingRadius * std::cos(a);
    // A second point on the same ray, 35 pixels from the centre, for the marker's inner end.
    const double tx = kRingCentre + 35.0 * std::sin(a);
    const double ty = kRingCentre - 35.0 * std::cos(a);
    DirectionMarker(cr, x, y, tx, ty);
}

// Elevation knob frame: seen from the right side, face to the right; data
// elevation E above the horizontal, E = -Elevation.
void PaintElevationFrame(cairo_t* cr, double value)
{
    // Value 0 is Elevation -90, so E = 90 and the marker is at the top. Value 1 is Elevation 40, E
    // = -40, at the lower right. Straight ahead falls at 90 / 130, about 0.69, not at the middle
    // of the strip.
    const double elevation = -90.0 + 130.0 * value;
    const double e = -elevation * kPi / 180.0;
    const auto toXY = [](double deg, double& x, double& y) {
        x = kRingCentre + kRingRadius * std::cos(deg * kPi / 180.0);
        y = kRingCentre - kRingRadius * std::sin(deg * kPi / 180.0);
    };
    // The whole circle faint, the reachable arc (-40 to 90 degrees, in front) solid.
    cairo_arc(cr, kRingCentre, kRingCentre, kRingRadius, 0, 2 * kPi);
    SetColor(cr, kTrack, 0.45);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    // Cairo's angles grow clockwise on screen, the opposite of E, so the range -40 to 90 is
    // written here as -90 to 40. The ticks go through toXY, which flips the sign itself, and keep
    // the data's own range.
    cairo_arc(cr, kRingCentre, kRingCentre, kRingRadius, -90.0 * kPi / 180.0, 40.0 * kPi / 180.0);
    SetColor(cr, kTrack);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    RingTicks(cr, -40, 90, 10, 30, toXY);
    SetColor(cr, kLegend);
    CentredText(cr, "UP", kRingCentre, kRingCentre - 45, 9, true);
    CentredText(cr, "F", kRingCentre + 49, kRingCentre + 3.5, 9, true);
    const double x = kRingCentre + kRingRadius * std::cos(e);
    const double y = kRingCentre - kRingRadius * std::sin(e);
    const double tx = kRingCentre + 35.0 * std::cos(e);
    const double ty = kRingCentre - 35.0 * std::sin(e);
    DirectionMarker(cr, x, y, tx, ty);
}

// Blue knob frame: 270 degrees of travel, the lit arc from the minimum.
void PaintBlueKnobFrame(cairo_t* cr, double value)
{
    const double c = kBlueKnobSize / 2.0;
    const double start = 135.0 * kPi / 180.0;  // lower left, cairo angles run clockwise
    // Value 0.5 gives 135 + 135 = 270 degrees, straight up; value 1 gives 405, that is 45, the
    // lower right. The 90 degrees left open are at the bottom.
    const double angle = start + value * 270.0 * kPi / 180.0;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, c, c, 32.5, start, start + 270.0 * kPi / 180.0);
    SetColor(cr, 0xb3bcc7);
    cairo_set_line_width(cr, 3.0);
    cairo_stroke(cr);
    // At the minimum nothing is lit; with round caps even an arc of no length could leave a blue
    // dot.
    if (value > 0.0)
    {
        cairo_arc(cr, c, c, 32.5, start, angle);
        SetColor(cr, kBlue);
        cairo_stroke(cr);
    }
    // Shadow, body, rim.
    cairo_arc(cr, c + 1.0, c + 2.0, 26.5, 0, 2 * kPi);
    SetColor(cr, 0x000000, 0.25);
    cairo_fill(cr);
    // The gradient spans the body's own height, 26 above to 26 below the centre, light at the top.
    cairo_pattern_t* body = cairo_pattern_create_linear(0, c - 26, 0, c + 26);
    cairo_pattern_add_color_stop_rgb(body, 0, 0x4a / 255.0, 0x98 / 255.0, 0xee / 255.0);
    // 0x17467f splits into 23, 70 and 127, about 0.09, 0.27 and 0.50 once divided by 255.
    cairo_pattern_add_color_stop_rgb(body, 1, ((kBlueDark >> 16) & 0xff) / 255.0, ((kBlueDark >> 8) & 0xff) / 255.0,
                                     (kBlueDark & 0xff) / 255.0);
    cairo_arc(cr, c, c, 26.0, 0, 2 * kPi);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    SetColor(cr, 0x0f2f57);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_arc(cr, c, c, 20.0, 0, 2 * kPi);
    SetColor(cr, 0xffffff, 0.12);
    cairo_fill(cr);
    // Pointer.
    cairo_move_to(cr, c + 8.0 * std::cos(angle), c + 8.0 * std::sin(angle));
    cairo_line_to(cr, c + 22.0 * std::cos(angle), c + 22.0 * std::sin(angle));
    SetColor(cr, 0xffffff);
    cairo_set_line_width(cr, 3.2);
    cairo_stroke(cr);
}

void PaintTextField(cairo_t* cr)
{
    RoundedRect(cr, 0.5, 0.5, kTextFieldW - 1, kTextFieldH - 1, 4);
    SetColor(cr, 0x10141a);
    cairo_fill_preserve(cr);
    SetColor(cr, 0x55616f);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// Logo frame: a source swinging across the front of a small head, waves towards it.
void PaintLogoFrame(cairo_t* cr, double value)
{
    const double c = kLogoSize / 2.0;
    // The swing is -70 to 70 degrees from straight up, around the head's centre at (c, c + 3). At
    // value 0.5 the source is directly above it, at (c, c - 12).
    const double a = (-70.0 + 140.0 * value) * kPi / 180.0;
    cairo_arc(cr, c, c + 3, 7.5, 0, 2 * kPi);
    SetColor(cr, kInk);
    cairo_fill(cr);
    // The nose. Its two base corners lie about 7.2 from the head's centre, inside the 7.5 circle,
    // so no gap shows between them.
    cairo_move_to(cr, c - 2.5, c - 3.8);
    cairo_line_to(cr, c, c - 7.5);
    cairo_line_to(cr, c + 2.5, c - 3.8);
    cairo_fill(cr);
    const double sx = c + 15.0 * std::sin(a);
    const double sy = c + 3 - 15.0 * std::cos(a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 1; i <= 2; ++i)
    {
        cairo_arc(cr, sx, sy, 3.5 + 3.5 * i, a + kPi / 2 + 0.6, a + 3 * kPi / 2 - 0.6);
        SetColor(cr, kBlue, 0.9 - 0.3 * i);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    cairo_arc(cr, sx, sy, 3.5, 0, 2 * kPi);
    SetColor(cr, kBlue);
    cairo_fill(cr);
}

void PaintPlugName(cairo_t* cr)
{
    SetColor(cr, kInk);
    // SpacedText returns where the text ends, so the underline follows the name if its size or
    // spacing changes. The line starts at 3 because its round cap reaches one pixel further left,
    // to the text's own x of 2.
    const double end = SpacedText(cr, "CIRRANE", 2, 19, 19, true, 2.2);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColor(cr, kBlue);
    cairo_move_to(cr, 3, 24);
    cairo_line_to(cr, end, 24);
    cairo_stroke(cr);
}

void PaintHelpButton(cairo_t* cr)
{
    const double c = kHelpButtonSize / 2.0;
    // Half of the 1.5-pixel rim lies outside this radius, reaching c - 0.25, just within the
    // image.
    cairo_arc(cr, c, c, c - 1.0, 0, 2 * kPi);
    SetColor(cr, kInk);
    cairo_fill_preserve(cr);
    SetColor(cr, kBlue);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    SetColor(cr, 0xffffff);
    CentredText(cr, "?", c, c + 5.5, 15, true);
}

// To add an image, add a row here; the name list and the writer both pick it up. A strip's height
// and its painter must be given the same frame size and count, or frames are cut off or rows left
// unpainted.
std::vector<Image> Images()
{
    const auto strip = [](int frameH, int frames, void (*frame)(cairo_t*, double)) {
        // Captures by value, since the painter is called after this function has returned.
        return [frameH, frames, frame](cairo_t* cr) { PaintStrip(cr, frameH, frames, frame); };
    };
    return {
        {"background.png", kBackgroundW, kBackgroundH, PaintBackground},
        {"head-zone.png", kHeadZoneW, kHeadZoneH, PaintHeadZone},
        {"head-azimuth.png", kHeadAzimuthW, kHeadAzimuthH, PaintHeadAzimuth},
        {"head-elevation.png", kHeadElevationW, kHeadElevationH, PaintHeadElevation},
        {"knob-azimuth.png", kDirectionKnobSize, kDirectionKnobSize * kAzimuthFrames,
         strip(kDirectionKnobSize, kAzimuthFrames, PaintAzimuthFrame)},
        {"knob-elevation.png", kDirectionKnobSize, kDirectionKnobSize * kElevationFrames,
         strip(kDirectionKnobSize, kElevationFrames, PaintElevationFrame)},
        {"blue-knob.png", kBlueKnobSize, kBlueKnobSize * kBlueKnobFrames,
         strip(kBlueKnobSize, kBlueKnobFrames, PaintBlueKnobFrame)},
        {"textfield.png", kTextFieldW, kTextFieldH, PaintTextField},
        {"logo-anim.png", kLogoSize, kLogoSize * kLogoFrames, strip(kLogoSize, kLogoFrames, PaintLogoFrame)},
        {"plugname.png", kPlugNameW, kPlugNameH, PaintPlugName},
        {"help-button.png", kHelpButtonSize, kHelpButtonSize, PaintHelpButton},
    };
}
}  // namespace

// Names come in table order. The table is built anew but no painter is called, so this draws and
// writes nothing.
std::vector<std::string> ArtworkFileNames()
{
    std::vector<std::string> names;
    for (const Image& image : Images())
        names.push_back(image.name);
    return names;
}

// Stops at the first failure, with `error` naming the image or path; files written before it stay
// in the folder. On success `error` is left as it was.
bool WriteArtwork(const std::string& folder, std::string& error)
{
    for (const Image& image : Images())
    {
        std::unique_ptr<KitMemBitmap> bitmap = KitMemBitmap::Create(image.w, image.h);
        if (!bitmap)
        {
            error = std::string("cannot allocate ") + image.name;
            return false;
        }
        cairo_t* cr = cairo_create(bitmap->Surface());
        // Set before painting, so it also holds inside the save and restore of each strip frame.
        // Shape edges get plain grey coverage, without the colour fringes of subpixel smoothing.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        image.paint(cr);
        // A cairo context keeps its first error and ignores later drawing, so one check after the
        // painter covers all its calls. It must be read before the context is destroyed.
        const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!ok)
        {
            error = std::string("cannot draw ") + image.name;
            return false;
        }
        const std::string path = folder + "/" + image.name;
        if (!KitWritePng(*bitmap, path))
        {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
