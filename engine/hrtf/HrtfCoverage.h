#pragma once

#include <functional>
#include <string>
#include <vector>

class HRTF;

// When a measured set is complete enough to render every direction: at each
// elevation a measurement at azimuth 0 and no step between measured azimuths
// (0 to 180, the last one reaching 180) wider than this; overhead (elevation
// 90) one measurement serves every azimuth. The importer refuses sets that
// fall short and the loader reports them, so both apply this one rule.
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
