#pragma once

#include <string>
#include <vector>

class IEffectBase;

// What `cirrane hrtf plot` draws, computed from what the plug-in outputs for
// an impulse: the responses it builds for each direction (interpolation, head
// model delays, resampling, level), in the parameters' convention.
struct InterauralPoint
{
    double azimuth = 0.0;  // degrees, parameter convention (90 is right)
    double timeMs = 0.0;   // arrival at the left ear minus at the right: positive when the right ear hears first
    double levelDb = 0.0;  // right ear minus left ear, broadband energy
};

struct EarMagnitudes
{
    double azimuth = 0.0;
    std::vector<double> db[2];  // [0] left ear, [1] right ear, at HrtfPlotSeries::frequencies
};

struct HrtfPlotSeries
{
    double elevation = 0.0;  // degrees, parameter convention (-90 overhead)
    int sampleRate = 48000;
    std::vector<InterauralPoint> interaural;  // Azimuth -180 to 180
    std::vector<double> frequencies;          // Hz, logarithmically spaced
    std::vector<EarMagnitudes> magnitudes;    // a few directions at the same elevation
};

// The plug-in's two outputs for a unit impulse from one direction, time-aligned
// as a host with delay compensation hears them: [0] left, [1] right.
struct EarResponses
{
    std::vector<double> ear[2];
};
EarResponses RenderDirection(IEffectBase& plug, double azimuth, double elevation, int sampleRate);

// Main thread. The plug-in's parameters are left at the last direction drawn.
HrtfPlotSeries ComputeHrtfPlotSeries(IEffectBase& plug, double elevation, int sampleRate);

// Writes the picture as a PNG (under a temporary name, renamed when complete).
// False with a one-line reason.
bool DrawHrtfPlotPng(const HrtfPlotSeries& series, const std::string& path, std::string& error);
