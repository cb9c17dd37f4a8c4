#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/buffers/BufferHelpers.h"

// A folder under the system's temporary directory, removed with its contents.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// Frames of (channel 0, channel 1) as they are written: big-endian int16.
std::vector<uint8_t> EncodeFrames(const std::vector<std::pair<int16_t, int16_t>>& frames);
// A whole data file (512 bytes) that loads as a hand-made measurement: frame 0
// holds the given samples, frames 1 to 16 carry 6000 in ear 0 and, when
// bothEars, in ear 1, which keeps its energy (0.5 to 1.7) within what
// measured sets have. The rest is zeros.
std::vector<uint8_t> PlausibleDataFile(int16_t first0, int16_t first1, bool bothEars = true);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes the data file of one direction into folder.
void WriteDataFile(const std::string& folder, int elevation, int azimuth, const std::vector<uint8_t>& bytes);

SampleBuf Buf(std::initializer_list<double> samples);
SampleBuf ToBuf(const std::vector<double>& samples);
