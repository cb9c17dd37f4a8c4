#pragma once

#include "engine/buffers/Complex.h"
#include "engine/buffers/TypedBuf.h"

using SampleBuf = TypedBuf<double>;

// Samples or bins within this magnitude count as silence.
inline constexpr double kSilenceThreshold = 1e-16;

// Free DSP helpers of the engine. None keeps state; counts are in samples or bins.

// w[i] = 0.5 (1 - cos(2 pi i / (n - 1))); n <= 0 gives an empty window.
// Within w's storage it allocates nothing.
void HannWindow(int n, SampleBuf& w);
double SumSamples(const SampleBuf& b);
bool IsSilent(const SampleBuf& b);
bool IsSilentComplex(const ComplexBuf& s);
void ClearSamples(SampleBuf& b);
void ClearComplex(ComplexBuf& s);
void ClearSamples(double* p, int n);
void AppendZeros(SampleBuf& b, int n);
// Removes the first n samples; time proportional to what remains.
void DropFront(SampleBuf& b, int n);
void ResizeZeroPadded(SampleBuf& b, int n);
void ResizeZeroPaddedComplex(ComplexBuf& s, int n);
void KeepLowerHalf(ComplexBuf& s);
// Rebuilds the upper half of a real signal's spectrum from the lower half; Nyquist bin becomes 0.
void MirrorSpectrum(ComplexBuf& s);
void ToMagnitudePhase(SampleBuf& mag, SampleBuf& phase, const ComplexBuf& s);
void FromMagnitudePhase(ComplexBuf& s, const SampleBuf& mag, const SampleBuf& phase);
void ScaleSamples(SampleBuf& b, double g);
// Smallest power of two >= n, counting up from 1.
int NextPow2(int n);
// Sample-wise mean of a and b; b must hold at least a's length.
void DownmixToMono(SampleBuf& out, const SampleBuf& a, const SampleBuf& b);
void LerpBuffers(SampleBuf& out, const SampleBuf& a, const SampleBuf& b, double t);
// Interpolates c0..c2 and c1..c3 by u, then the two results by v.
void BilerpBuffers(SampleBuf& out, const SampleBuf& c0, const SampleBuf& c1, const SampleBuf& c2, const SampleBuf& c3,
                   double u, double v);
// out[i] = a[i] (1 - f) + b[i] f, f ramping from `from` to `to` between start·n and end·n.
void CrossfadeBuffers(const SampleBuf& a, const SampleBuf& b, double* out, double start, double end, double from,
                      double to);
// The part of path after its last '/', or path itself.
const char* FileNameOfPath(const char* path);
