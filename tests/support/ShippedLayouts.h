#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/SofaWriter.h"

// A direction in the data folder's convention: azimuth in degrees clockwise
// from the front (90 is to the right), elevation in degrees (90 is overhead).
struct DataDirection
{
    double azimuth = 0.0;
    double elevation = 0.0;
};

// The directions of measured sets that users meet, filled with the shipped
// set's responses.
enum class ShippedLayoutKind
{
    Full,             // the shipped files' directions and their mirror images
    Steps1550,        // 5-degree steps from -30 to 80 elevation, thinned near the top
    Elevations20,     // the full layout at elevations -40, -20, 0, ... 80 only
    InterauralPolar,  // lateral -90..90 step 10, polar -45..230.625 step 5.625; cartesian
    Fibonacci,        // 3000 near-uniform directions from -40 elevation up
    Horizontal,       // elevation 0 every 5 degrees
    NoFront,          // the full layout without azimuth 0 at any elevation
    Rotated3,         // the full layout, each response labelled 3 degrees to the right
    Rate48k,          // the full layout resampled to 48000 Hz, zero-padded to 256 taps
};

struct ShippedLayout
{
    const char* name = "";
    SofaSpec sofa;
    // Per measurement of sofa: the direction whose shipped response it carries.
    std::vector<DataDirection> source;
    // Per measurement: its SourcePosition in the data convention (source,
    // except in the rotated layout).
    std::vector<DataDirection> label;
};

const std::vector<ShippedLayoutKind>& AllShippedLayouts();

// The shipped data folder, loaded once, from which the layouts are made.
// Main thread.
class ShippedSet
{
public:
    // Null, with error set, when the folder does not load as a complete set.
    static std::unique_ptr<ShippedSet> Load(const std::string& folder, std::string& error);
    ~ShippedSet();
    ShippedSet(const ShippedSet&) = delete;
    ShippedSet& operator=(const ShippedSet&) = delete;

    // The shipped files' directions (azimuths 0 to 180).
    const std::vector<DataDirection>& FileDirections() const { return mFiles; }

    // One ear's 44100 Hz response for a data-convention direction: the grid's
    // bilinear interpolation of its four surrounding slots (along elevation,
    // then azimuth, as HRTF::BuildResponse mixes them) with the onset where
    // the slots have it, not placed. Elevations outside -40..90 take the
    // nearest ring. At a grid point it is that slot's response exactly.
    std::vector<double> Response(int ear, DataDirection direction) const;

    ShippedLayout Layout(ShippedLayoutKind kind) const;

private:
    ShippedSet() = default;
    const std::vector<double>& Slot(int elevationIndex, int azimuth, int ear) const;

    std::vector<std::vector<double>> mSlots;  // the loaded grid, [elevation index][azimuth][ear]
    std::vector<DataDirection> mFiles;
};

// SOFA's azimuth for a data-convention azimuth and back (0 <= result < 360).
double SofaAzimuth(double dataAzimuth);
double DataAzimuth(double sofaAzimuth);
