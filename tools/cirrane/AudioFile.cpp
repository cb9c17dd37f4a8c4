#include "tools/cirrane/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

struct SndFileHandle
{
    explicit SndFileHandle(SNDFILE* f) : file(f) {}
    ~SndFileHandle()
    {
        if (file)
            sf_close(file);
    }
    SNDFILE* file;
};

namespace
{
constexpr int64_t kChunk = 8192;

// Uniform in [-0.5, 0.5): a small generator whose sequence does not depend on the library.
double NextUniform(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
}
}

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::Open(const std::string& path, std::string& error)
{
    SF_INFO info{};
    SNDFILE* raw = sf_open(path.c_str(), SFM_READ, &info);
    if (!raw)
    {
        error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    mFile = std::make_unique<SndFileHandle>(raw);
    if (info.channels < 1)
    {
        error = "'" + path + "' has no audio channels";
        return false;
    }
    mChannels = info.channels;
    mSampleRate = info.samplerate;
    mFrames = std::max<sf_count_t>(info.frames, 0);
    return true;
}

int64_t AudioFileReader::Read(double* const* out, int64_t frames)
{
    int64_t done = 0;
    while (done < frames)
    {
        const int64_t want = std::min(kChunk, frames - done);
        mInterleaved.resize(static_cast<size_t>(want * mChannels));
        const sf_count_t got = sf_readf_double(mFile->file, mInterleaved.data(), want);
        if (got < 0 || sf_error(mFile->file) != SF_ERR_NO_ERROR)
            return -1;
        for (sf_count_t f = 0; f < got; ++f)
            for (int c = 0; c < mChannels; ++c)
                out[c][done + f] = mInterleaved[static_cast<size_t>(f * mChannels + c)];
        done += got;
        if (got < want)
            break;
    }
    return done;
}

AudioFileWriter::AudioFileWriter() = default;

AudioFileWriter::~AudioFileWriter()
{
    Discard();
}

void AudioFileWriter::Discard()
{
    mFile.reset();
    mOutput.Discard();
}

bool AudioFileWriter::Prepare(const std::string& label, const std::string& path, const OutputRules& rules,
                              std::string& error)
{
    Discard();
    return mOutput.Check(label, path, rules, error);
}

bool AudioFileWriter::Open(const std::string& path, int channels, int sampleRate, SampleFormat format,
                           std::string& error)
{
    return Prepare("", path, OutputRules{}, error) && Open(channels, sampleRate, format, error);
}

bool AudioFileWriter::Open(int channels, int sampleRate, SampleFormat format, std::string& error)
{
    mFile.reset();
    if (!mOutput.Create(error))
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::kFloat32 ? SF_FORMAT_FLOAT
                                   : format == SampleFormat::kPcm16 ? SF_FORMAT_PCM_16
                                                                    : SF_FORMAT_PCM_24);
    // The descriptor stays the OutputFile's: libsndfile does not close it.
    SNDFILE* raw = sf_open_fd(mOutput.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!raw)
    {
        error = "cannot write '" + mOutput.Path() + "': " + sf_strerror(nullptr);
        mOutput.Discard();
        return false;
    }
    mFile = std::make_unique<SndFileHandle>(raw);
    mChannels = channels;
    mFormat = format;
    return true;
}

bool AudioFileWriter::Write(const double* const* in, int64_t frames, std::string& error)
{
    // Integer samples go to libsndfile as full-scale 32-bit values; it keeps the top bits.
    const int bits = mFormat == SampleFormat::kPcm16 ? 16 : 24;
    const double fullScale = std::ldexp(1.0, bits - 1);
    const int shift = 32 - bits;
    for (int64_t start = 0; start < frames; start += kChunk)
    {
        const int64_t n = std::min(kChunk, frames - start);
        const size_t count = static_cast<size_t>(n * mChannels);
        sf_count_t written;
        if (mFormat == SampleFormat::kFloat32)
        {
            mFloats.resize(count);
            for (int64_t f = 0; f < n; ++f)
                for (int c = 0; c < mChannels; ++c)
                    mFloats[static_cast<size_t>(f * mChannels + c)] = in[c][start + f];
            written = sf_writef_double(mFile->file, mFloats.data(), n);
        }
        else
        {
            mInts.resize(count);
            for (int64_t f = 0; f < n; ++f)
                for (int c = 0; c < mChannels; ++c)
                {
                    const double dither =
                        mFormat == SampleFormat::kPcm16 ? NextUniform(mDitherState) + NextUniform(mDitherState) : 0.0;
                    const double q =
                        std::clamp(std::round(in[c][start + f] * fullScale + dither), -fullScale, fullScale - 1.0);
                    mInts[static_cast<size_t>(f * mChannels + c)] =
                        static_cast<int>(static_cast<unsigned>(static_cast<int>(q)) << shift);
                }
            written = sf_writef_int(mFile->file, mInts.data(), n);
        }
        if (written != n)
        {
            error = "error writing '" + mOutput.Path() + "': " + sf_strerror(mFile->file);
            return false;
        }
    }
    return true;
}

bool AudioFileWriter::Commit(std::string& error)
{
    if (!mFile)
    {
        error = "nothing to write to '" + mOutput.Path() + "'";
        return false;
    }
    std::string problem = sf_error(mFile->file) == SF_ERR_NO_ERROR ? "" : sf_strerror(mFile->file);
    // Closing writes the header.
    const int closed = sf_close(mFile->file);
    mFile->file = nullptr;
    mFile.reset();
    if (problem.empty() && closed != 0)
        problem = sf_error_number(closed);
    if (!problem.empty())
    {
        error = "error writing '" + mOutput.Path() + "': " + problem;
        mOutput.Discard();
        return false;
    }
    return mOutput.Commit(error);
}

bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error)
{
    AudioFileReader reader;
    if (!reader.Open(path, error))
        return false;
    audio.sampleRate = reader.SampleRate();
    audio.channels.assign(static_cast<size_t>(reader.Channels()), {});
    // Grown as frames arrive: the header's frame count is only a claim.
    std::vector<double*> out(audio.channels.size());
    for (int64_t frames = 0;;)
    {
        for (size_t c = 0; c < out.size(); ++c)
        {
            audio.channels[c].resize(static_cast<size_t>(frames + kChunk));
            out[c] = audio.channels[c].data() + frames;
        }
        const int64_t got = reader.Read(out.data(), kChunk);
        if (got < 0)
        {
            error = "error reading '" + path + "'";
            return false;
        }
        frames += got;
        if (got < kChunk)
        {
            for (auto& c : audio.channels)
                c.resize(static_cast<size_t>(frames));
            return true;
        }
    }
}

bool WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error)
{
    AudioFileWriter writer;
    if (!writer.Open(path, static_cast<int>(audio.channels.size()), audio.sampleRate, format, error))
        return false;
    std::vector<const double*> in;
    for (const auto& c : audio.channels)
        in.push_back(c.data());
    return writer.Write(in.data(), audio.Frames(), error) && writer.Commit(error);
}
