#pragma once

#include <functional>
#include <string>
#include <vector>

class HRTF;

// When a data folder is complete enough to render every direction: at each
// elevation a data file at azimuth 0 and no step between the files' azimuths
// (0 to 180, the last one reaching 180) wider than this; overhead (elevation
// 90) one file serves every azimuth. The loader reports folders that fall
// short; the importer writes a file for every direction (GridConversion.h).
inline constexpr int kMaxAzimuthGapDegrees = 30;

// Whether the direction (elevation index 0..13, azimuth 0..180) has a
// measurement of both ears.
using MeasuredDirection = std::function<bool(int elevationIndex, int azimuth)>;

// Each piece missing, as "elevation E has no measurement ..."; empty when complete.
std::vector<std::string> MissingHrtfCoverage(const MeasuredDirection& measured);
// The same for a loaded set, joined into one line with at most `listed`
// pieces named ("and N more"); empty when complete.
std::string DescribeMissingHrtfCoverage(const HRTF& set, size_t listed = 3);
// Why the set loaded from folder cannot be used, in one line naming the
// folder and the damaged file or what is missing; empty when it is complete.
// An empty folder is the locator having found no marker file.
std::string HrtfSetProblem(const std::string& folder, const HRTF& set);
