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

// Pink noise (-3 dB per octave) at about -12 dBFS RMS.
std::vector<double> PinkNoise(int64_t frames, int sampleRate, uint32_t seed);
// A single-sample click of amplitude 0.5 every `period` seconds, starting at frame 0.
std::vector<double> ClickTrain(int64_t frames, int sampleRate, double period);
// Short pink-noise bursts with a click at each onset: easy to place by ear.
std::vector<double> DemoSignal(int64_t frames, int sampleRate);

std::vector<double> MakeSignal(SignalKind kind, int64_t frames, int sampleRate);
