#include "tools/cirrane/AudioFile.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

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

struct Extension
{
    const char* ending;
    AudioContainer container;
};
constexpr Extension kExtensions[] = {{".wav", AudioContainer::kWav},
                                     {".flac", AudioContainer::kFlac},
                                     {".aiff", AudioContainer::kAiff},
                                     {".aif", AudioContainer::kAiff},
                                     {".ogg", AudioContainer::kOggVorbis}};

const char* ContainerName(AudioContainer container)
{
    switch (container)
    {
    case AudioContainer::kWav: return "WAV";
    case AudioContainer::kAiff: return "AIFF";
    case AudioContainer::kFlac: return "FLAC";
    case AudioContainer::kOggVorbis: return "Ogg Vorbis";
    }
    return "";
}

// libsndfile's format code. Plain WAV up to two channels, as most readers
// expect; the extensible header beyond, where it gives the speaker layout.
int SndfileFormat(const AudioFileFormat& format, int channels)
{
    const int samples = format.samples == SampleFormat::kFloat32 ? SF_FORMAT_FLOAT
                        : format.samples == SampleFormat::kPcm16 ? SF_FORMAT_PCM_16
                                                                 : SF_FORMAT_PCM_24;
    switch (format.container)
    {
    case AudioContainer::kWav: return (channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | samples;
    case AudioContainer::kAiff: return SF_FORMAT_AIFF | samples;
    case AudioContainer::kFlac: return SF_FORMAT_FLAC | samples;
    case AudioContainer::kOggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

SampleFormat DefaultSamples(AudioContainer container)
{
    return container == AudioContainer::kFlac ? SampleFormat::kPcm24 : SampleFormat::kFloat32;
}

// Whether this libsndfile writes the container (a build may leave FLAC or Ogg out).
bool Writable(AudioContainer container)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SndfileFormat({container, DefaultSamples(container)}, 2);
    return sf_format_check(&info) != 0;
}

std::string WritableEndings()
{
    std::vector<std::string> endings;
    for (const Extension& e : kExtensions)
        if (Writable(e.container))
            endings.emplace_back(e.ending);
    std::string list;
    for (size_t i = 0; i < endings.size(); ++i)
        list += (i == 0 ? "" : i + 1 == endings.size() ? " or " : ", ") + endings[i];
    return list;
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending)
{
    if (text.size() <= ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) != ending[i])
            return false;
    return true;
}

bool ReadAt(int fd, int64_t offset, void* data, size_t size)
{
    return pread(fd, data, size, offset) == static_cast<ssize_t>(size);
}

bool WriteAt(int fd, int64_t offset, const void* data, size_t size)
{
    return pwrite(fd, data, size, offset) == static_cast<ssize_t>(size);
}

uint32_t Little32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLittle32(uint8_t* p, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// libsndfile ends a float WAV's fmt chunk after 16 bytes; readers such as sox
// expect the 2-byte extension size (0) that every format but integer PCM
// carries. The header libsndfile writes has a PAD chunk before the data, so
// the fmt chunk takes 2 of its bytes and nothing after the header moves.
// Leaves any other layout as it is. fd is open for reading and writing.
bool ExtendFloatFmtChunk(int fd)
{
    std::array<uint8_t, 512> header{};
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    if (got < 44 || std::memcmp(header.data(), "RIFF", 4) != 0 || std::memcmp(header.data() + 8, "WAVEfmt ", 8) != 0 ||
        Little32(header.data() + 16) != 16)
        return true;
    // The chunks between fmt and PAD move up by 2 bytes.
    constexpr size_t kFmtEnd = 36;
    for (size_t at = kFmtEnd; at + 8 <= static_cast<size_t>(got);)
    {
        const uint32_t size = Little32(header.data() + at + 4);
        if (std::memcmp(header.data() + at, "data", 4) == 0)
            return true;
        if (std::memcmp(header.data() + at, "PAD ", 4) == 0)
        {
            if (size < 2 || at + 10 > static_cast<size_t>(got))
                return true;
            std::memmove(header.data() + kFmtEnd + 2, header.data() + kFmtEnd, at - kFmtEnd);
            header[kFmtEnd] = header[kFmtEnd + 1] = 0;
            PutLittle32(header.data() + 16, 18);
            std::memcpy(header.data() + at + 2, "PAD ", 4);
            PutLittle32(header.data() + at + 6, size - 2);
            return WriteAt(fd, 0, header.data(), at + 10);
        }
        at += 8 + size + (size & 1);
    }
    return true;
}

// libsndfile gives each Ogg stream a serial number from the clock. A file
// holds one stream, so a fixed number serves, and the same audio gives the
// same bytes. Rewrites every page's number and checksum in place.
bool FixOggSerialNumber(int fd)
{
    constexpr uint32_t kSerial = 0x72726943;  // "Cirr" in the file
    constexpr size_t kHeaderBytes = 27;
    std::vector<uint8_t> page;
    for (int64_t at = 0;;)
    {
        page.resize(kHeaderBytes);
        const ssize_t got = pread(fd, page.data(), kHeaderBytes, at);
        if (got == 0)
            return true;
        if (got != static_cast<ssize_t>(kHeaderBytes) || std::memcmp(page.data(), "OggS", 4) != 0)
            return false;
        const size_t segments = page[26];
        page.resize(kHeaderBytes + segments);
        if (!ReadAt(fd, at + static_cast<int64_t>(kHeaderBytes), page.data() + kHeaderBytes, segments))
            return false;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += page[kHeaderBytes + i];
        const size_t headerSize = page.size();
        page.resize(headerSize + body);
        if (!ReadAt(fd, at + static_cast<int64_t>(headerSize), page.data() + headerSize, body))
            return false;
        PutLittle32(page.data() + 14, kSerial);
        ogg_page og{};
        og.header = page.data();
        og.header_len = static_cast<long>(headerSize);
        og.body = page.data() + headerSize;
        og.body_len = static_cast<long>(body);
        ogg_page_checksum_set(&og);
        if (!WriteAt(fd, at, page.data(), headerSize))
            return false;
        at += static_cast<int64_t>(page.size());
    }
}
}

bool ParseSampleFormat(const std::string& name, SampleFormat& format)
{
    if (name == "f32")
        format = SampleFormat::kFloat32;
    else if (name == "s16")
        format = SampleFormat::kPcm16;
    else if (name == "s24")
        format = SampleFormat::kPcm24;
    else
        return false;
    return true;
}

bool ChooseAudioFileFormat(const std::string& label, const std::string& path, std::optional<SampleFormat> samples,
                           AudioFileFormat& format, std::string& error)
{
    const std::string quoted = (label.empty() ? "" : label + " ") + "'" + path + "'";
    const Extension* match = nullptr;
    for (const Extension& e : kExtensions)
        if (EndsWithIgnoringCase(path, e.ending))
            match = &e;
    if (!match || !Writable(match->container))
    {
        error = quoted + " does not end in a type cirrane writes: " + WritableEndings();
        return false;
    }
    format.container = match->container;
    format.samples = samples.value_or(DefaultSamples(format.container));
    const std::string type = std::string(ContainerName(format.container));
    if (format.container == AudioContainer::kFlac && format.samples == SampleFormat::kFloat32)
    {
        error = quoted + " is " + type + ", which holds no floats: --format s16 or s24";
        return false;
    }
    if (format.container == AudioContainer::kOggVorbis && samples)
    {
        error = quoted + " is " + type + ", encoded from floats as they are: --format does not apply";
        return false;
    }
    return true;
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
    // Owned from here on, so the early return below does not leak the handle.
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

// Needs a successful Open and one pointer per channel with room for frames samples. Returns the
// frames read, fewer at the end of the file, or -1 on an error. A request for 20000 is read as
// 8192, 8192 and 3616.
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

bool AudioFileWriter::Open(const std::string& path, int channels, int sampleRate, SampleFormat samples,
                           std::string& error)
{
    AudioFileFormat format;
    if (!ChooseAudioFileFormat("", path, std::nullopt, format, error))
        return false;
    format.samples = samples;  // Ogg Vorbis has no choice to make; FLAC refuses floats in Open
    return Prepare("", path, OutputRules{}, error) && Open(channels, sampleRate, format, error);
}

bool AudioFileWriter::Open(int channels, int sampleRate, const AudioFileFormat& format, std::string& error)
{
    mFile.reset();
    if (!mOutput.Create(error))
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SndfileFormat(format, channels);
    // The descriptor stays the OutputFile's: libsndfile does not close it.
    SNDFILE* raw = sf_format_check(&info) ? sf_open_fd(mOutput.Descriptor(), SFM_WRITE, &info, SF_FALSE) : nullptr;
    if (!raw)
    {
        NoteWriteError(errno);
        error = "cannot write '" + mOutput.Path() + "' as " + ContainerName(format.container) + " at " +
                std::to_string(sampleRate) + " Hz: " + sf_strerror(nullptr);
        mOutput.Discard();
        return false;
    }
    mFile = std::make_unique<SndFileHandle>(raw);
    // The PEAK chunk holds the time of writing.
    sf_command(raw, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    mChannels = channels;
    mFormat = format;
    mBits = format.container == AudioContainer::kOggVorbis ? 0
            : format.samples == SampleFormat::kPcm16       ? 16
            : format.samples == SampleFormat::kPcm24       ? 24
                                                           : 0;
    mClipped = 0;
    mLargestClipped = 0.0;
    return true;
}

bool AudioFileWriter::Write(const double* const* in, int64_t frames, std::string& error)
{
    // Integer samples go to libsndfile as full-scale 32-bit values; it keeps the top bits.
    const double fullScale = std::ldexp(1.0, std::max(mBits, 1) - 1);
    const int shift = 32 - mBits;
    for (int64_t start = 0; start < frames; start += kChunk)
    {
        const int64_t n = std::min(kChunk, frames - start);
        const size_t count = static_cast<size_t>(n * mChannels);
        sf_count_t written;
        if (mBits == 0)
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
                    const double x = in[c][start + f];
                    const double dither = mBits == 16 ? NextUniform(mDitherState) + NextUniform(mDitherState) : 0.0;
                    const double r = std::round(x * fullScale + dither);
                    const double q = std::clamp(r, -fullScale, fullScale - 1.0);
                    if (q != r)
                    {
                        ++mClipped;
                        mLargestClipped = std::max(mLargestClipped, std::fabs(x));
                    }
                    mInts[static_cast<size_t>(f * mChannels + c)] =
                        static_cast<int>(static_cast<unsigned>(static_cast<int>(q)) << shift);
                }
            written = sf_writef_int(mFile->file, mInts.data(), n);
        }
        if (written != n)
        {
            // libsndfile leaves the failed write's errno in place.
            NoteWriteError(errno);
            error = "error writing '" + mOutput.Path() + "': " + sf_strerror(mFile->file);
            return false;
        }
    }
    return true;
}

bool AudioFileWriter::FinishHeader(std::string& error)
{
    const int fd = mOutput.Descriptor();
    bool done = true;
    if (mFormat.container == AudioContainer::kWav && mBits == 0 && mChannels <= 2)
        done = ExtendFloatFmtChunk(fd);
    else if (mFormat.container == AudioContainer::kOggVorbis)
        done = FixOggSerialNumber(fd);
    if (!done)
        error = "error writing '" + mOutput.Path() + "': its header could not be completed";
    return done;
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
        NoteWriteError(errno);
        error = "error writing '" + mOutput.Path() + "': " + problem;
        mOutput.Discard();
        return false;
    }
    if (!FinishHeader(error))
    {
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
            // Growing may move the samples, so the pointers are taken afresh each round. A file of
            // 10000 frames grows to 8192, then 16384, and is trimmed to 10000.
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
        // A short read marks the end. A length that is an exact multiple of kChunk takes one more
        // round, which reads 0 frames.
        if (got < kChunk)
        {
            for (auto& c : audio.channels)
                c.resize(static_cast<size_t>(frames));
            return true;
        }
    }
}

bool WriteAudioFile(const std::string& path, const AudioData& audio, SampleFormat samples, std::string& error)
{
    AudioFileWriter writer;
    if (!writer.Open(path, static_cast<int>(audio.channels.size()), audio.sampleRate, samples, error))
        return false;
    std::vector<const double*> in;
    for (const auto& c : audio.channels)
        in.push_back(c.data());
    return writer.Write(in.data(), audio.Frames(), error) && writer.Commit(error);
}
