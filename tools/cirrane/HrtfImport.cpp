#include "tools/cirrane/HrtfImport.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "engine/hrtf/Hrtf.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/SofaReader.h"
#include "tools/cirrane/TerminalText.h"

bool ImportSofaFile(const std::string& sofaPath, const std::string& outFolder, ImportSummary& summary,
                    std::string& error)
{
    // Created first: the destination is checked before the slow read, and an
    // interrupt during the read removes the temporary folder like any other.
    DataFolderStaging staging;
    if (!staging.Create(outFolder, error))
        return false;
    MeasuredSet set;
    if (!ReadSofaSet(sofaPath, kHrtfDataSampleRate, set, error))
        return false;
    ExitIfInterrupted();
    summary.measurements = static_cast<int>(set.measurements.size());
    if (!ConvertMeasuredSet(set, summary.converted, error))
    {
        error = sofaPath + ": " + error;
        return false;
    }
    ExitIfInterrupted();
    return staging.Commit(summary.converted, error);
}

std::string DescribeImport(const ImportSummary& summary, const std::string& outFolder)
{
    const ConvertedSet& c = summary.converted;
    std::map<int, int> perElevation;
    for (const DataFile& f : c.files)
        ++perElevation[f.elevation];
    std::string counts;
    for (const auto& [e, n] : perElevation)
        counts.append(1, ' ').append(std::to_string(e)).append(1, ':').append(std::to_string(n));

    char text[512];
    std::snprintf(text, sizeof text,
                  "wrote %zu data files from %d measurements into %s\n"
                  "files per elevation:%s\n"
                  "level scale %.6f (%.2f dB), peak %.2f dBFS, largest direction offset %.2f degrees\n",
                  c.files.size(), summary.measurements, PrintableText(outFolder).c_str(), counts.c_str(), c.levelScale,
                  20.0 * std::log10(c.levelScale), c.peakDbfs, c.worstOffsetDegrees);
    return text;
}
