#include "tests/engine/hrtf/HrtfFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/hrtf/HrtfLoader.h"

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    mPath = pattern;
}

TempFolder::~TempFolder()
{
    // With an error code remove_all does not throw on file system errors; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<uint8_t> EncodeFrames(const std::vector<std::pair<int16_t, int16_t>>& frames)
{
    std::vector<uint8_t> bytes;
    for (const auto& [left, right] : frames)
        for (const int16_t s : {left, right})
        {
            // Shifts the bit pattern, not the signed value: -2 becomes 0xFFFE, written as FF, FE.
            const auto u = static_cast<uint16_t>(s);
            bytes.push_back(static_cast<uint8_t>(u >> 8));
            bytes.push_back(static_cast<uint8_t>(u & 0xff));
        }
    return bytes;
}

std::vector<uint8_t> PlausibleDataFile(int16_t first0, int16_t first1, bool bothEars)
{
    constexpr int16_t kBody = 6000;
    std::vector<std::pair<int16_t, int16_t>> frames(kHrtfFileFrames, {int16_t{0}, int16_t{0}});
    frames[0] = {first0, first1};
    for (size_t k = 1; k <= 16; ++k)
        frames[k] = {kBody, bothEars ? kBody : int16_t{0}};
    return EncodeFrames(frames);
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path);
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closed before the check, so the throw does not leak the handle.
    std::fclose(file);
    if (written != bytes.size())
        throw std::runtime_error("short write to " + path);
}

void WriteDataFile(const std::string& folder, int elevation, int azimuth, const std::vector<uint8_t>& bytes)
{
    WriteFileBytes(HrtfDataPath(folder, elevation, azimuth), bytes);
}

SampleBuf Buf(std::initializer_list<double> samples)
{
    SampleBuf b;
    b.Append(samples.begin(), static_cast<int>(samples.size()));
    return b;
}

SampleBuf ToBuf(const std::vector<double>& samples)
{
    SampleBuf b;
    b.Append(samples.data(), static_cast<int>(samples.size()));
    return b;
}
