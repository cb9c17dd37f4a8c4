#pragma once

#include <cstdint>
#include <vector>

// Test signals and reference DSP, written the slow obvious way on purpose.
std::vector<double> WhiteNoise(int n, uint32_t seed, double amplitude = 1.0);
// Full linear convolution, length x.size() + h.size() - 1 (empty when either is empty).
std::vector<double> DirectConvolution(const std::vector<double>& x, const std::vector<double>& h);
double PeakAbs(const std::vector<double>& x);
// Largest |a[i] - b[i]| over the common length.
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b);
// Largest |out[t + shift] - reference[t]| over the reference (out reads as 0 past its end).
double MaxShiftedDiff(const std::vector<float>& out, const std::vector<double>& reference, int shift);
// Index of the first sample whose magnitude is the largest, or -1 for silence.
int PeakIndex(const std::vector<float>& x);
