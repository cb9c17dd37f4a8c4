/*
 * Finds the holes in a set's measurements and words them for the user. The test of a single
 * direction comes in as a function, so the search itself needs no HRTF object. A loaded set is
 * passed through that search, its findings are joined into one line, and the folder's name and any
 * damage are put in front. At each of these steps an empty result means nothing was found wrong.
 */
#include "engine/hrtf/HrtfCoverage.h"

#include "engine/hrtf/Hrtf.h"

std::vector<std::string> MissingHrtfCoverage(const MeasuredDirection& measured)
{
    std::vector<std::string> missing;
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        const std::string elevation = "elevation " + std::to_string(HrtfElevationOfIndex(i));
        const bool overhead = i == kHrtfElevations - 1;
        std::vector<int> azimuths;
        for (int a = 0; a <= (overhead ? 0 : kHrtfLastFileAzimuth); ++a)
            if (measured(i, a))
                azimuths.push_back(a);
        if (azimuths.empty())
        {
            missing.push_back(elevation + " has no measurement" + (overhead ? "" : " at azimuth 0"));
            continue;
        }
        if (azimuths.front() != 0)
            missing.push_back(elevation + " has no measurement at azimuth 0");
        if (overhead)
            continue;
        // The loader repeats the last file for every azimuth above it, up to 180.
        azimuths.push_back(kHrtfLastFileAzimuth);
        // With files at 0, 30 and 70 the list is 0, 30, 70, 180: the steps of 40 and 110 exceed 30
        // and are named. A measured 180 stands twice, which adds only a step of 0.
        for (size_t k = 1; k < azimuths.size(); ++k)
            if (azimuths[k] - azimuths[k - 1] > kMaxAzimuthGapDegrees)
                missing.push_back(elevation + " has no measurement between azimuths " +
                                  std::to_string(azimuths[k - 1]) + " and " + std::to_string(azimuths[k]));
    }
    return missing;
}

std::string DescribeMissingHrtfCoverage(const HRTF& set, size_t listed)
{
    if (set.MeasuredDirections() == 0)
        return "it holds no usable data file (H<elevation>e<azimuth>a.dat with both ears)";
    const std::vector<std::string> missing = MissingHrtfCoverage([&set](int i, int a) { return set.IsMeasured(i, a); });
    std::string text;
    for (size_t k = 0; k < missing.size() && k < listed; ++k)
        text += (k == 0 ? "" : "; ") + missing[k];
    if (missing.size() > listed)
        text += "; and " + std::to_string(missing.size() - listed) + " more";
    return text;
}

std::string HrtfSetProblem(const std::string& folder, const HRTF& set)
{
    if (folder.empty())
        return "no HRTF data folder was found (a folder holding dummy.txt)";
    // Damage goes first: a damaged set holds nothing, so the coverage text would hide the cause
    // behind a report of no usable files.
    if (!set.Damage().empty())
        return "the HRTF set in '" + folder + "' is damaged: " + set.Damage();
    const std::string missing = DescribeMissingHrtfCoverage(set);
    return missing.empty() ? std::string() : "the HRTF set in '" + folder + "' is incomplete: " + missing;
}
