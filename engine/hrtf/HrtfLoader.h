#pragma once

#include <memory>
#include <string>

#include "engine/hrtf/Hrtf.h"

// Data files: one per measured direction, "<folder>/H<elevation>e<azimuth, 3 digits>a.dat",
// azimuths 0 to 180, frames of two big-endian int16 samples (ear 0, ear 1), no header.
inline constexpr int kHrtfFileFrames = 128;
inline constexpr int kHrtfFileBytes = kHrtfFileFrames * 4;
inline constexpr int kHrtfPathCapacity = 512;

// The two channels of the most recently read data file; empty until one was read.
struct HrtfFilePair
{
    SampleBuf channel[2];
    bool Holds() const { return channel[0].Size() > 0; }
};

// Composes a data file's path; false when it does not fit in `path` (the path
// is then unusable, never a truncated other name).
bool ComposeHrtfDataPath(char (&path)[kHrtfPathCapacity], const char* folder, int elevation, int azimuth);
// The same path without a length limit (for writing data folders).
std::string HrtfDataPath(const std::string& folder, int elevation, int azimuth);

// Reads one data file into two 128-sample channels (a short file leaves the
// rest 0) and returns true; false, with the pair untouched, when the file
// cannot be opened or read.
bool ReadHrtfFile(const char* path, HrtfFilePair& pair);

// Creates the set (44100 Hz) and fills it from the data files in folder; never
// null. A missing file repeats the most recently read one; a missing, empty or
// too long folder name leaves every slot empty. Constructing thread only.
std::unique_ptr<HRTF> LoadHrtfSet(const char* folder);
