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
    // kLoaded: one line on how much of the reachable directions the file's
    // measurements cover, as `cirrane info` and `hrtf import` say it.
    std::string coverage;
};

// Loads path as above. One loaded set per file per process: keyed by the
// resolved path, the file's size and its modification time, shared by every
// holder and freed with the last. Main or worker thread, never the audio
// thread: reads files, allocates, may take a second; concurrent requests for
// one file load it once.
HrtfFileLoad AcquireHrtfFile(const std::string& path);

// How SOFA files are read into a set at sampleRate (Hz). The default parses
// in this process with libmysofa; the command-line tool installs one that
// parses in a child process. Main thread, before any load.
using SofaSetReader = bool (*)(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);
void SetSofaSetReader(SofaSetReader reader);
