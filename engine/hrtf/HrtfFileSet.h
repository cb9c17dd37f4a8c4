#pragma once

#include <memory>
#include <string>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/MeasuredSet.h"

// A measured set the user chose: a data folder, or a SOFA file of the
// SimpleFreeFieldHRIR convention brought onto the grid by the one conversion
// (GridConversion.h) that `hrtf import` uses too.
struct HrtfFileLoad
{
    enum class Outcome
    {
        kLoaded,
        kNotFound,  // nothing at the path
        kRefused,   // there, but not a set that can be rendered
    };
    Outcome outcome = Outcome::kRefused;
    std::shared_ptr<const HRTF> set;  // kLoaded only
    std::string name;                 // the file's own name, as the editor shows it
    // kNotFound: "HRTF file not found: NAME"; kRefused: "NAME: why" (one line).
    std::string message;
    // kNotFound, kRefused: the why alone, for callers that name the file their way.
    std::string reason;
    // kLoaded: one line on how much of the reachable directions the file's
    // measurements cover, as `cirrane info` and `hrtf import` say it.
    std::string coverage;
    // kLoaded, when the set leaves grid directions uncovered: "covers N of M
    // directions" (for an editor's one line); empty when it covers them all.
    std::string partialCoverage;
};

// Loads path as above. One loaded set per file per process: keyed by the
// resolved path, the file's size and its modification time, shared by every
// holder and freed with the last. Main or worker thread, never the audio
// thread: reads files, allocates, may take a second; concurrent requests for
// one file load it once.
//
// A folder is a data folder when it holds the marker file (kHrtfFolderMarker);
// it is loaded through AcquireHrtfSet and refused as HrtfSetProblem says (a
// marker without data files is a set without measurements). Anything else that is no regular file (a FIFO, a
// device) is refused without being opened. A SOFA file is read by the
// installed reader at 44100 Hz and converted by ConvertToGrid; only a set
// that cannot be rendered at all is refused.
HrtfFileLoad AcquireHrtfFile(const std::string& path);

// The marker file of a data folder.
inline constexpr const char* kHrtfFolderMarker = "dummy.txt";
// Whether folder holds the marker file, as a regular file.
bool IsHrtfDataFolder(const std::string& folder);
// The coverage line of a set loaded from a data folder: "covers 368 of 2354
// grid directions with data files, the other 1986 repeat the file of the
// azimuth below (Classic; High interpolates them)".
std::string DescribeHrtfFolderCoverage(const HRTF& set);

// How SOFA files are read into a set at sampleRate (Hz), with errors as
// ReadSofaSetHere gives them (starting with the path). The default is
// ReadSofaSetHere, which parses in this process with libmysofa; the
// command-line tool installs one that parses in a child process. Main
// thread, before any load; null restores the default.
using SofaSetReader = bool (*)(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);
void SetSofaSetReader(SofaSetReader reader);
