#pragma once

#include <vector>

// Spectral measures of rendered signals, shared by the tests and the
// benchmarks that judge the rendering. Rates and frequencies in Hz.

// |H(f)| of a response, by its transform at f.
double MagnitudeAt(const std::vector<double>& h, double rate, double f);
// Power in a twelfth of an octave around f, in dB: a response as a listener
// hears it, robust to a notch's exact depth.
double BandLevelDb(const std::vector<double>& h, double rate, double f);
// The stretch of a response above floor times its peak: its magnitude is
// that of the whole within the floor, and leading zeros shift only the phase.
std::vector<double> TrimmedResponse(const std::vector<double>& y, double floor);
// Energy more than guardHz away from a steady tone against all of it, in dB,
// under a 4-term Blackman-Harris window (side lobes 92 dB down): what motion
// adds to a tone (a moving source only shifts it by a few hertz).
double EnergyAwayFromToneDb(const std::vector<double>& x, double rate, double toneHz, double guardHz);
