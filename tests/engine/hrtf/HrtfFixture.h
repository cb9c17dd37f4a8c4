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
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes the data file of one direction into folder.
void WriteDataFile(const std::string& folder, int elevation, int azimuth, const std::vector<uint8_t>& bytes);

SampleBuf Buf(std::initializer_list<double> samples);
SampleBuf ToBuf(const std::vector<double>& samples);
