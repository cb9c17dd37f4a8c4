#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Planar audio in double precision, as read from or written to a file.
struct AudioData
{
    int sampleRate = 0;
    std::vector<std::vector<double>> channels;  // channels[c][frame]

    int64_t Frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

enum class SampleFormat { kFloat32, kPcm16, kPcm24 };

// Any format libsndfile reads. False with a one-line message on failure.
bool ReadAudioFile(const std::string& path, AudioData& audio, std::string& error);

// WAV at audio.sampleRate, written to a temporary file beside `path` and
// renamed over it only when complete. 16-bit output gets TPDF dither
// (deterministic); 24-bit output is rounded without dither.
bool WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format, std::string& error);
