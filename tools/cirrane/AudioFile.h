#pragma once

#include <cstdint>
#include <memory>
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

enum class SampleFormat
{
    kFloat32,
    kPcm16,
    kPcm24
};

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

// Writes a WAV file through an OutputFile: a temporary file in the path's
// folder that Commit puts in place, so the path never holds a partial file.
// 16-bit output gets TPDF dither (deterministic); 24-bit output is rounded
// without dither.
class AudioFileWriter
{
public:
    AudioFileWriter();
    ~AudioFileWriter();  // discards the temporary file unless committed
    // Checks the path before anything is written, as OutputFile::Check does.
    bool Prepare(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error);
    OutputFile& Output() { return mOutput; }
    // After Prepare: creates the temporary file and starts the WAV in it.
    bool Open(int channels, int sampleRate, SampleFormat format, std::string& error);
    // Prepare under the default rules, then Open.
    bool Open(const std::string& path, int channels, int sampleRate, SampleFormat format, std::string& error);
    bool Write(const double* const* in, int64_t frames, std::string& error);
    bool Commit(std::string& error);

private:
    void Discard();

    OutputFile mOutput;
    std::unique_ptr<SndFileHandle> mFile;
    int mChannels = 0;
    SampleFormat mFormat = SampleFormat::kFloat32;
    std::vector<double> mFloats;
    std::vector<int> mInts;
    uint32_t mDitherState = 0x5eed;
};

// Whole-file conveniences over the two classes above.
bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error);
bool WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error);
