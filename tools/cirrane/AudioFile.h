#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cirrane/AtomicFile.h"

// Planar audio in double precision, as read from or written to a file.
struct AudioData
{
    int sampleRate = 0;
    std::vector<std::vector<double>> channels;  // channels[c][frame]

    int64_t Frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

// How samples are stored in a file of a container that has a choice.
enum class SampleFormat
{
    kFloat32,
    kPcm16,
    kPcm24
};

// False when name is none of "f32", "s16", "s24".
bool ParseSampleFormat(const std::string& name, SampleFormat& format);

// The file types written, each chosen by the file name's extension.
enum class AudioContainer
{
    kWav,        // .wav
    kAiff,       // .aiff, .aif (floats in its AIFF-C form)
    kFlac,       // .flac: integers only
    kOggVorbis,  // .ogg: lossy, encoded from the floats as they are
};

struct AudioFileFormat
{
    AudioContainer container = AudioContainer::kWav;
    SampleFormat samples = SampleFormat::kFloat32;  // not used by Ogg Vorbis
};

// The format for path: the container its extension names (case ignored) and
// `samples` in it, or the container's own default when none is asked for
// (f32; s24 for FLAC). False with a one-line message, naming label and path,
// for an extension that names nothing libsndfile writes here (the message
// lists those it does) or a sample format the container cannot hold.
bool ChooseAudioFileFormat(const std::string& label, const std::string& path, std::optional<SampleFormat> samples,
                           AudioFileFormat& format, std::string& error);

struct SndFileHandle;

// Reads any format libsndfile reads, block by block.
class AudioFileReader
{
public:
    AudioFileReader();
    ~AudioFileReader();
    // False with a one-line message when the file cannot be read as audio.
    bool Open(const std::string& path, std::string& error);
    int Channels() const { return mChannels; }
    int SampleRate() const { return mSampleRate; }
    // What the header claims; the file may end sooner (or, read through a pipe, claim anything).
    int64_t Frames() const { return mFrames; }
    // Reads up to `frames` frames into out[c][0..]; returns the frames read (0 at the end, -1 on error).
    int64_t Read(double* const* out, int64_t frames);

private:
    std::unique_ptr<SndFileHandle> mFile;
    int mChannels = 0;
    int mSampleRate = 0;
    int64_t mFrames = 0;
    std::vector<double> mInterleaved;
};

// Writes an audio file through an OutputFile: a temporary file in the path's
// folder that Commit puts in place, so the path never holds a partial file.
// 16-bit output gets TPDF dither (deterministic); 24-bit output is rounded
// without dither; integer samples beyond full scale are clamped and counted.
// The same audio gives the same bytes: no time stamp, and Ogg's stream serial
// number fixed. Float WAV headers carry the fmt chunk's extension size.
class AudioFileWriter
{
public:
    AudioFileWriter();
    ~AudioFileWriter();  // discards the temporary file unless committed
    // Checks the path before anything is written, as OutputFile::Check does.
    bool Prepare(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error);
    OutputFile& Output() { return mOutput; }
    // After Prepare: creates the temporary file and starts the audio file in it.
    bool Open(int channels, int sampleRate, const AudioFileFormat& format, std::string& error);
    // Prepare under the default rules, then Open in the container the path's
    // extension names, with these samples (ignored by Ogg Vorbis).
    bool Open(const std::string& path, int channels, int sampleRate, SampleFormat samples, std::string& error);
    bool Write(const double* const* in, int64_t frames, std::string& error);
    bool Commit(std::string& error);

    // Integer samples clamped to full scale so far, and the largest magnitude
    // among them (1.0 is full scale); 0 for float formats. Read on the thread
    // that writes, or after it.
    int64_t ClippedSamples() const { return mClipped; }
    double LargestClippedPeak() const { return mLargestClipped; }

private:
    void Discard();
    bool FinishHeader(std::string& error);

    OutputFile mOutput;
    std::unique_ptr<SndFileHandle> mFile;
    int mChannels = 0;
    AudioFileFormat mFormat;
    int mBits = 0;  // of integer samples; 0 for floats
    std::vector<double> mFloats;
    std::vector<int> mInts;
    uint32_t mDitherState = 0x5eed;
    int64_t mClipped = 0;
    double mLargestClipped = 0.0;
};

// Whole-file conveniences over the two classes above. WriteAudioFile writes
// the format path's extension names.
bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error);
bool WriteAudioFile(const std::string& path, const AudioData& audio, SampleFormat samples, std::string& error);
