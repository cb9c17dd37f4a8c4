#include "tools/cirrane/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "tools/cirrane/AtomicFile.h"

namespace
{
struct SndFileCloser
{
    void operator()(SNDFILE* f) const { sf_close(f); }
};
}

bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error)
{
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (!raw)
    {
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    std::unique_ptr<SNDFILE, SndFileCloser> file(raw);
    if (info.channels < 1)
    {
        error = "'" + path + "' has no audio channels";
        return false;
    }
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), {});
    for (auto& c : audio.channels)
        c.reserve(static_cast<size_t>(std::max<sf_count_t>(info.frames, 0)));
    constexpr sf_count_t kChunk = 8192;
    std::vector<double> interleaved(static_cast<size_t>(kChunk * info.channels));
    for (;;)
    {
        const sf_count_t got = sf_readf_double(file.get(), interleaved.data(), kChunk);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < info.channels; ++c)
                audio.channels[static_cast<size_t>(c)].push_back(interleaved[static_cast<size_t>(f * info.channels + c)]);
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    {
        error = "error reading '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}

bool WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error)
{
    const int channels = static_cast<int>(audio.channels.size());
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::kFloat32 ? SF_FORMAT_FLOAT
                                   : format == SampleFormat::kPcm16 ? SF_FORMAT_PCM_16
                                                                    : SF_FORMAT_PCM_24);
    const std::string temp = TemporaryNameBeside(path);
    SNDFILE* raw = sf_open(temp.c_str(), SFM_WRITE, &info);
    if (!raw)
    {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    std::unique_ptr<SNDFILE, SndFileCloser> file(raw);

    const int64_t frames = audio.Frames();
    constexpr int64_t kChunk = 8192;
    std::vector<double> floats;
    std::vector<int> ints;
    if (format == SampleFormat::kFloat32)
        floats.resize(static_cast<size_t>(kChunk * channels));
    else
        ints.resize(static_cast<size_t>(kChunk * channels));
    // Integer samples go to libsndfile as full-scale 32-bit values; it keeps the top bits.
    const int bits = format == SampleFormat::kPcm16 ? 16 : 24;
    const double fullScale = std::ldexp(1.0, bits - 1);
    const int shift = 32 - bits;
    std::mt19937 rng(0x5eed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    bool ok = true;
    for (int64_t start = 0; start < frames && ok; start += kChunk)
    {
        const int64_t n = std::min(kChunk, frames - start);
        for (int64_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
            {
                const double s = audio.channels[static_cast<size_t>(c)][static_cast<size_t>(start + f)];
                const size_t at = static_cast<size_t>(f * channels + c);
                if (format == SampleFormat::kFloat32)
                {
                    floats[at] = s;
                    continue;
                }
                const double dither = format == SampleFormat::kPcm16 ? uniform(rng) + uniform(rng) : 0.0;
                const double q = std::clamp(std::round(s * fullScale + dither), -fullScale, fullScale - 1.0);
                ints[at] = static_cast<int>(static_cast<unsigned>(static_cast<int>(q)) << shift);
            }
        ok = (format == SampleFormat::kFloat32 ? sf_writef_double(file.get(), floats.data(), n)
                                               : sf_writef_int(file.get(), ints.data(), n)) == n;
    }
    if (!ok || sf_error(file.get()) != SF_ERR_NO_ERROR)
    {
        error = "error writing '" + path + "': " + sf_strerror(file.get());
        file.reset();
        std::remove(temp.c_str());
        return false;
    }
    file.reset();
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        error = "cannot rename the finished file to '" + path + "'";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
