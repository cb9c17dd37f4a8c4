#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/MeasuredSet.h"

// A measured set of any layout brought onto the engine's grid: one response
// pair for each direction of the right half (elevation index 0 to 12, azimuth
// 0 to 180, and overhead once), 128 taps at 44100 Hz, level-calibrated. The
// plug-in builds its set from it in doubles (BuildGridHrtf); `cirrane hrtf
// import` quantises it into data files. One conversion for both, so that a
// SOFA file sounds the same chosen directly or imported.
//
// Each grid direction takes, in this order:
// - measured: a measurement within kSameDirectionDegrees, as it is (a set
//   holding the grid's own directions gives them back);
// - interpolated: the spherical triangle of three measurements that contains
//   it, with barycentric weights (the direction as a combination of the three
//   unit vectors, normalised). The vertices are chosen per bearing: around
//   the direction, the two nearest measurements in each of eight sectors
//   within 90 degrees, so that rings far apart in elevation (20-degree steps)
//   still surround it. Of the triangles among them that contain it, no edge
//   longer than 60 degrees (longer ones span a hole, such as the cap below a
//   set's lowest ring) and no other candidate inside the circumscribed circle
//   (a triangle of a Delaunay triangulation, which reaches past no nearer
//   measurement), the one with the smallest such circle, then the one
//   nearest. When none qualifies, the measurements' mirror images (azimuth
//   360 - a, ears exchanged: the symmetry the grid's left half is made with)
//   join in, which a set measured on one side only needs at the front and
//   the back. A set lying on one great circle (horizontal only) interpolates
//   along the arc between the two measurements around a direction on that
//   circle, 60 degrees apart at most;
// - nearest: else the nearest measurement, which leaves the direction
//   uncovered.
// Before weighting, each ear of each vertex is shifted by whole samples so
// that its onset (first sample at a tenth of that ear's peak) falls on the
// weighted mean of the vertices' onsets: responses added with their onsets
// apart would give two arrivals and a comb filter, aligned they give one
// arrival at an interpolated time.
//
// Why our own triangulation and not libmysofa's lookup and neighbour search
// with mysofa_interpolate: that one averages up to six neighbours sample by
// sample by inverse distance, without aligning their onsets, and needs the
// parsed file in the process, whereas the tool parses in a child process and
// converts the MeasuredSet it sends back.
//
// Two measurements of one direction (within kSameDirectionDegrees): the one
// whose distance is nearest kPreferredDistanceMetres is used. Every response
// pair is then windowed as the importer always did: kGridTaps from
// kGridLeadTaps before the pair's earliest onset (a tenth of the pair's
// peak), with a kGridFadeTaps raised-cosine fade at the end when the response
// goes on past the window. The level scale makes the plug-in's output power
// equal its input's on average over every slot of the grid and both ears.
inline constexpr int kGridTaps = 128;
inline constexpr int kGridLeadTaps = 4;
inline constexpr int kGridFadeTaps = 16;
inline constexpr double kSameDirectionDegrees = 0.01;
inline constexpr double kPreferredDistanceMetres = 1.4;
// Directions of the right half: 13 elevations of azimuths 0 to 180, and overhead.
inline constexpr int kGridDirections = (kHrtfElevations - 1) * (kHrtfLastFileAzimuth + 1) + 1;

enum class GridSource
{
    kMeasured,
    kInterpolated,
    kNearest,  // uncovered
};

struct GridDirection
{
    int elevationIndex = 0;  // 0 to 13
    int azimuth = 0;         // 0 to 180; 0 overhead
    GridSource source = GridSource::kMeasured;
    int measurement = -1;                    // kMeasured, kNearest: its index in the set; else -1
    bool mirrored = false;                   // kMeasured: the measurement's mirror image, its ears exchanged
    double offsetDegrees = 0.0;              // kMeasured, kNearest: the angle to it; else 0
    std::array<std::vector<double>, 2> ear;  // kGridTaps samples each, scaled; [0] left
};

struct GridCoverage
{
    int measured = 0;
    int interpolated = 0;
    int nearest = 0;
    double worstNearestDegrees = 0.0;  // largest angle from a direction to the nearest measurement it takes
};

// One line, "covers 2354 of 2354 grid directions (320 measured, 2034
// interpolated)", and for a set that leaves some uncovered ", the other 2173
// take the nearest measurement (up to 90 degrees away)".
std::string DescribeGridCoverage(const GridCoverage& coverage);

struct GridSet
{
    // kGridDirections: by elevation index (0 to 12), then azimuth (0 to 180); overhead last.
    std::vector<GridDirection> directions;
    double levelScale = 0.0;  // applied to the measured samples
    double peak = 0.0;        // largest |sample| after scaling; 1 is full scale
    GridCoverage coverage;

    const GridDirection& At(int elevationIndex, int azimuth) const;
};

// Converts a set at 44100 Hz. False with a one-line reason for a set that
// cannot be rendered at all: another rate, no measurements, a measurement
// without a usable direction, with an ear missing or silent, or with samples
// that are not finite numbers. Any thread but the audio thread; allocates.
bool ConvertToGrid(const MeasuredSet& set, GridSet& grid, std::string& error);

// The set the loader would make of the grid's data files, in doubles: each
// direction stored with its mirror image (ears exchanged) at 360 - azimuth,
// overhead at every azimuth, and every direction the grid covers (measured or
// interpolated) marked measured. Any thread but the audio thread.
std::unique_ptr<HRTF> BuildGridHrtf(const GridSet& grid);
