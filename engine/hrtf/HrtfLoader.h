#pragma once

#include <cstddef>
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
    // Both ears carry a response (not only zeros): the file counts as a measurement.
    bool HearsBothEars() const;
};

// Composes a data file's path; false when it does not fit in `path` (the path
// is then unusable, never a truncated other name).
bool ComposeHrtfDataPath(char (&path)[kHrtfPathCapacity], const char* folder, int elevation, int azimuth);
// The same path without a length limit (for writing data folders).
std::string HrtfDataPath(const std::string& folder, int elevation, int azimuth);

// Decodes the bytes of one data file into two 128-sample channels (a short
// file leaves the rest 0; bytes past the 128th frame are ignored).
void DecodeHrtfBytes(const unsigned char* bytes, size_t size, HrtfFilePair& pair);
// Reads one data file into the pair and returns true; false, with the pair
// untouched, when the file cannot be opened or read or is not a regular file
// (a FIFO, device or folder of that name is never waited on).
bool ReadHrtfFile(const char* path, HrtfFilePair& pair);

// Creates the set (44100 Hz) and fills it from the data files in folder; never
// null. A missing file repeats the most recently read one; a missing, empty or
// too long folder name leaves every slot empty. Data files that
// CheckHrtfDataFiles finds damaged (HrtfManifest.h) refuse the folder: the set
// then holds nothing and HRTF::Damage() says why. A file counts as measured
// only when both its ears carry a response; whether the set is complete
// enough to use is DescribeMissingHrtfCoverage's to say. Constructing thread only.
std::unique_ptr<HRTF> LoadHrtfSet(const char* folder);
