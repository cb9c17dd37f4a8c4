/*
 * Converts between one vector per channel and the frame-interleaved sample order that libsndfile
 * reads and writes. Each function opens the file, moves the samples in one call and closes the
 * handle before it returns. Failure shows only in the return value: false from the writer, an
 * empty vector from the reader when the open fails.
 */
#include "tests/host/lv2/WavFiles.h"

#include <sndfile.h>

bool WriteFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // The first channel sets the frame count, so the others need at least as many samples.
    const size_t frames = channels.empty() ? 0 : channels[0].size();
    std::vector<float> interleaved(frames * channels.size());
    // With two channels, frame 3 of the second one lands at index 3 * 2 + 1 = 7.
    for (size_t t = 0; t < frames; ++t)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[t * channels.size() + c] = channels[c][t];
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // The close comes first in the condition so that it also runs after a short write.
    return sf_close(file) == 0 && written == static_cast<sf_count_t>(frames);
}

std::vector<std::vector<float>> ReadWav(const std::string& path, int* rate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    // Sized by the frames delivered, not the count in the header, so a short read gives shorter
    // channels.
    std::vector<std::vector<float>> channels(static_cast<size_t>(info.channels),
                                             std::vector<float>(static_cast<size_t>(got)));
    for (sf_count_t t = 0; t < got; ++t)
        for (int c = 0; c < info.channels; ++c)
            channels[static_cast<size_t>(c)][static_cast<size_t>(t)] =
                interleaved[static_cast<size_t>(t * info.channels + c)];
    if (rate != nullptr)
        *rate = info.samplerate;
    return channels;
}
