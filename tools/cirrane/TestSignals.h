#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Mono test signals for demos, benchmarks and checks. Deterministic for a given seed.
enum class SignalKind
{
    kPink,
    kClicks,
    kDemo
};

bool ParseSignalKind(const std::string& name, SignalKind& kind);

// Levels; 0 dBFS is a sample of 1.0.
inline constexpr double kPinkRmsDb = -18.0;     // pink noise's RMS, the usual alignment level
inline constexpr double kClickAmplitude = 0.5;  // about -6 dBFS
// The demo's bursts start at this RMS, each with a click of this peak: low
// enough that the demo rendered at any azimuth, elevation 0 and the default
// width and gain, peaks about 4 dB below full scale.
inline constexpr double kDemoLevelDb = -18.0;
// No signal MakeSignal returns peaks above this.
inline constexpr double kSignalCeilingDb = -1.0;

// Pink noise (-3 dB per octave) at kPinkRmsDb RMS.
std::vector<double> PinkNoise(int64_t frames, int sampleRate, uint32_t seed);
// A single-sample click of kClickAmplitude every `period` seconds, starting at frame 0.
std::vector<double> ClickTrain(int64_t frames, int sampleRate, double period);
// Short pink-noise bursts with a click at each onset: easy to place by ear.
std::vector<double> DemoSignal(int64_t frames, int sampleRate);

// The signal `cirrane signal --kind` writes, its peak at kSignalCeilingDb or below.
std::vector<double> MakeSignal(SignalKind kind, int64_t frames, int sampleRate);
