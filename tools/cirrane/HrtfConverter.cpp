/*
 * Quantises the grid made from a measured set to 16-bit samples, one DataFile per direction, and
 * refuses a set whose peak does not fit.
 */
#include "tools/cirrane/HrtfConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/hrtf/Hrtf.h"

bool ConvertMeasuredSet(const MeasuredSet& set, ConvertedSet& out, std::string& error)
{
    // Cleared first and filled only at the end, so a failure leaves out empty.
    out = ConvertedSet();
    GridSet grid;
    if (!ConvertToGrid(set, grid, error))
        return false;
    double peak = 0.0;
    const GridDirection* worst = nullptr;
    ConvertedSet converted;
    converted.files.reserve(grid.directions.size());
    for (const GridDirection& g : grid.directions)
    {
        DataFile file;
        file.elevation = HrtfElevationOfIndex(g.elevationIndex);
        file.azimuth = g.azimuth;
        file.source = g.measurement;
        file.made = g.source;
        for (int j = 0; j < kDataTaps; ++j)
            for (int ch = 0; ch < 2; ++ch)
            {
                // 0.5 becomes 16383.5 and is stored as 16384. The peak is taken before clamping,
                // otherwise clipping could not be noticed below.
                const double v = g.ear[ch][static_cast<size_t>(j)] * 32767.0;
                if (std::fabs(v) > peak)
                {
                    peak = std::fabs(v);
                    worst = &g;
                }
                // Left and right alternate: j 3, ch 1 goes to index 7.
                file.frames[2 * j + ch] = static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
            }
        converted.files.push_back(file);
    }
    converted.levelScale = grid.levelScale;
    converted.peakDbfs = 20.0 * std::log10(peak / 32767.0);
    converted.coverage = grid.coverage;
    // Compares the rounded peak: 32767.4 still fits, 32767.5 rounds to 32768 and is refused.
    if (std::lround(peak) > 32767)
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the set would clip at its calibrated level (peak %.2f dBFS at elevation %d azimuth %d)",
                      converted.peakDbfs, HrtfElevationOfIndex(worst->elevationIndex), worst->azimuth);
        error = text;
        return false;
    }
    out = std::move(converted);
    return true;
}
