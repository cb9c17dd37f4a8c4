// The audio-file reader on any file content, opened by path as a command
// opens it (a memory file under /proc/self/fd): either a one-line error, or
// at least one channel, and reads that return between -1 and the frames asked.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"
#include "tools/cirrane/AudioFile.h"

namespace
{
// Frames read per input at most: a header may claim hours.
constexpr int64_t kMaxFrames = 1 << 16;
constexpr int64_t kBlock = 1024;  // frames; libsndfile allows up to 1024 channels

int MemoryFile()
{
    static const int fd = memfd_create("fuzz-audio", 0);
    return fd;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = MemoryFile();
    FuzzCheck(fd >= 0, "a memory file");
    FuzzCheck(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size), "the input is written");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    AudioFileReader reader;
    std::string error;
    if (!reader.Open(path, error))
    {
        FuzzCheck(!error.empty() && error.find('\n') == std::string::npos, "an error is one line");
        return 0;
    }
    FuzzCheck(reader.Channels() >= 1, "an open file has a channel");
    FuzzCheck(reader.Frames() >= 0, "the claimed length is not negative");
    std::vector<std::vector<double>> channels(static_cast<size_t>(reader.Channels()), std::vector<double>(kBlock));
    std::vector<double*> out;
    out.reserve(channels.size());
    for (auto& c : channels)
        out.push_back(c.data());
    for (int64_t total = 0; total < kMaxFrames;)
    {
        const int64_t got = reader.Read(out.data(), kBlock);
        FuzzCheck(got >= -1 && got <= kBlock, "a read returns at most the frames asked");
        if (got <= 0)
            break;
        total += got;
    }
    return 0;
}
