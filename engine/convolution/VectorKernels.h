#pragma once

#include "engine/buffers/Complex.h"

// Inner loops of the convolver and the crossfading pair. On x86-64 Linux
// builds each has a clone for AVX2/FMA processors, chosen when the program
// loads; elsewhere the plain version. Results agree within rounding.

// y[k] = (x[k] + (-1)^k p[k]) h[k], or y[k] += that when accumulating, for
// k < bins; x or p may be null (absent).
void MultiplyBins(Complex* y, const Complex* x, const Complex* p, const Complex* h, int bins, bool accumulate);

double AbsoluteSum(const double* x, int n);
// x[0] - x[1] + x[2] - ...
double AlternatingSum(const double* x, int n);
void ScaledCopy(double* out, const double* in, double gain, int n);
// out[i] = in[i] - (-1)^i value; in may be out, or null for zeros.
void SubtractAlternating(double* out, const double* in, int n, double value);
// out[i] = from[i] (1 - i/n) + to[i] i/n: the new signal's weight rises from 0 to (n - 1)/n.
void CrossfadeLinear(double* out, const double* from, const double* to, int n);
// Every sample within the silence threshold: such a block transforms to nothing.
bool IsSilentBlock(const double* x, int n);
