#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Test signals and reference DSP, written the slow obvious way on purpose.
// The float signals are the double ones rounded, so that a float test and a
// double test with the same seed see the same noise.

// Uniform noise in [-amplitude, amplitude) from std::mt19937 seeded with seed.
template <typename Sample = double>
std::vector<Sample> WhiteNoise(int n, uint32_t seed, double amplitude = 1.0);
// n zeros with amplitude at index at (all zeros when at lies outside them).
template <typename Sample = double>
std::vector<Sample> Impulse(int n, int at, double amplitude = 1.0);

extern template std::vector<double> WhiteNoise<double>(int, uint32_t, double);
extern template std::vector<float> WhiteNoise<float>(int, uint32_t, double);
extern template std::vector<double> Impulse<double>(int, int, double);
extern template std::vector<float> Impulse<float>(int, int, double);

// Full linear convolution, length x.size() + h.size() - 1 (empty when either is empty).
std::vector<double> DirectConvolution(const std::vector<double>& x, const std::vector<double>& h);

// Sum of the squares.
double Energy(const std::vector<double>& x);
// Largest magnitude; 0 for silence.
double PeakAbs(const std::vector<double>& x);
double PeakAbs(const std::vector<float>& x);
// Largest |a[i] - b[i]| over the common length, from index from on.
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b, size_t from = 0);
double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0);
// As MaxAbsDiff, but infinite when the lengths differ: an output cut short never passes as close.
double MaxAbsDiffSameLength(const std::vector<float>& a, const std::vector<float>& b);
// Largest |out[t + shift] - reference[t]| over the reference (out reads as 0 past its end).
double MaxShiftedDiff(const std::vector<float>& out, const std::vector<double>& reference, int shift);
// Index of the first sample whose magnitude is the largest, or -1 for silence.
int PeakIndex(const std::vector<double>& x);
int PeakIndex(const std::vector<float>& x);
// Index of the first sample whose magnitude exceeds threshold; x.size() when none does.
size_t FirstAbove(const std::vector<double>& x, double threshold);
size_t FirstAbove(const std::vector<float>& x, float threshold);
// Where |x| first reaches fraction of its peak, interpolated linearly between
// the two samples around it (frames); -1 for silence.
double InterpolatedOnset(const std::vector<double>& x, double fraction);
