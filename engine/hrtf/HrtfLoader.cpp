#include "engine/hrtf/HrtfLoader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/hrtf/HrtfManifest.h"
#include "engine/hrtf/RegularFile.h"

namespace
{
constexpr const char* kPathFormat = "%s/H%de%03da.%s";
constexpr const char* kExtension = "dat";
// The elevation with the longest file name.
constexpr int kLongestNameElevation = -40;

double SampleAt(const unsigned char* p)
{
    const auto value = static_cast<int16_t>(static_cast<uint16_t>((p[0] << 8) | p[1]));
    return value / 32767.0;
}
}

bool ComposeHrtfDataPath(char (&path)[kHrtfPathCapacity], const char* folder, int elevation, int azimuth)
{
    const int n = std::snprintf(path, sizeof path, kPathFormat, folder, elevation, azimuth, kExtension);
    return n >= 0 && n < kHrtfPathCapacity;
}

std::string HrtfDataPath(const std::string& folder, int elevation, int azimuth)
{
    const int n = std::snprintf(nullptr, 0, kPathFormat, folder.c_str(), elevation, azimuth, kExtension);
    std::vector<char> path(static_cast<size_t>(n > 0 ? n + 1 : 1), '\0');
    std::snprintf(path.data(), path.size(), kPathFormat, folder.c_str(), elevation, azimuth, kExtension);
    return path.data();
}

bool HrtfFilePair::HearsBothEars() const
{
    return Holds() && !IsSilent(channel[0]) && !IsSilent(channel[1]);
}

void DecodeHrtfBytes(const unsigned char* bytes, size_t size, HrtfFilePair& pair)
{
    for (SampleBuf& channel : pair.channel)
    {
        channel.Resize(kHrtfFileFrames);
        ClearSamples(channel);
    }
    if (pair.channel[0].Size() != kHrtfFileFrames || pair.channel[1].Size() != kHrtfFileFrames)
        return;
    const int frames = static_cast<int>(std::min<size_t>(size, kHrtfFileBytes) / 4);
    for (int k = 0; k < frames; ++k)
    {
        pair.channel[0][k] = SampleAt(bytes + 4 * k);
        pair.channel[1][k] = SampleAt(bytes + 4 * k + 2);
    }
}

bool ReadHrtfFile(const char* path, HrtfFilePair& pair)
{
    // A FIFO of that name must not hold the constructor: only regular files are read.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    // Frames beyond the 128th do not fit the channel buffers: only the first 512 bytes are read.
    unsigned char bytes[kHrtfFileBytes];
    const long size = ReadUpTo(fd, bytes, sizeof bytes);
    CloseRegularFile(fd);
    if (size < 0)
        return false;
    DecodeHrtfBytes(bytes, static_cast<size_t>(size), pair);
    return pair.Holds();
}

std::unique_ptr<HRTF> LoadHrtfSet(const char* folder)
{
    auto set = std::make_unique<HRTF>(kHrtfDataSampleRate);
    char path[kHrtfPathCapacity];
    // A folder too long for the longest name is refused whole, before any file is opened.
    if (!folder || !*folder || !ComposeHrtfDataPath(path, folder, kLongestNameElevation, 0))
        return set;
    // Damaged files are refused before any is stored, so nothing of them can play.
    if (std::string damage = CheckHrtfDataFiles(folder); !damage.empty())
    {
        set->MarkDamaged(std::move(damage));
        return set;
    }

    HrtfFilePair pair;
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
        {
            if (ComposeHrtfDataPath(path, folder, HrtfElevationOfIndex(i), a) && ReadHrtfFile(path, pair) &&
                pair.HearsBothEars())
                set->MarkMeasured(i, a);
            // A missing file leaves the pair with the most recently read data, across elevations too.
            if (!pair.Holds())
                continue;
            set->StoreResponse(pair.channel[0], i, a, 0);
            set->StoreResponse(pair.channel[1], i, a, 1);
            // The mirror half; at azimuth 0 it mirrors onto itself and comes last,
            // leaving ear 0 with channel 1. Azimuth 180 is not mirrored.
            if (a < kHrtfLastFileAzimuth)
            {
                const int m = a == 0 ? 0 : kHrtfAzimuths - a;
                set->StoreResponse(pair.channel[0], i, m, 1);
                set->StoreResponse(pair.channel[1], i, m, 0);
            }
        }
    }
    return set;
}
