/*
 * Arithmetic loops over plain arrays for spectra and sample blocks, holding no state and
 * allocating nothing. MultiplyBins settles its two run-time questions, whether to accumulate and
 * which inputs are present, once per call and descends through MultiplyAny to a version of
 * Multiply built for that case. The sums, the scaled copy, the alternating subtraction and the
 * crossfade are single passes over samples. Lengths and buffer sizes are taken on trust from the
 * caller.
 */
#include "engine/convolution/VectorKernels.h"

#include <cmath>

#include "engine/buffers/BufferHelpers.h"

// The clones are chosen by an ifunc resolver that the dynamic loader runs
// before ThreadSanitizer's runtime is up (an instrumented resolver crashes),
// so that build uses one version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define CIRRANE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define CIRRANE_VECTOR_CLONES
#endif

namespace
{
// Bins in pairs, so that the sign of the odd bin is a constant.
// Inlined into each clone of the caller, so that it is built for that processor too.
#define CIRRANE_INLINE inline __attribute__((always_inline))
#define CIRRANE_INLINE_LAMBDA __attribute__((always_inline))

// The flags are compile-time constants, so the loop over the bins tests neither pointers nor the
// mode. y must not overlap x, p or h, as __restrict promises.
template <bool kAccumulate, bool kHasX, bool kHasP>
CIRRANE_INLINE void Multiply(Complex* __restrict y, const Complex* __restrict x, const Complex* __restrict p,
                             const Complex* __restrict h, int bins)
{
    auto one = [&](int k, double sign) CIRRANE_INLINE_LAMBDA {
        double zr = 0.0;
        double zi = 0.0;
        if constexpr (kHasX)
        {
            zr = x[k].re;
            zi = x[k].im;
        }
        // In a 2N-point transform the factor (-1)^k is a circular shift by N samples, so p acts as
        // the block just before x.
        if constexpr (kHasP)
        {
            zr += sign * p[k].re;
            zi += sign * p[k].im;
        }
        const double re = zr * h[k].re - zi * h[k].im;
        const double im = zr * h[k].im + zi * h[k].re;
        if constexpr (kAccumulate)
        {
            y[k].re += re;
            y[k].im += im;
        }
        else
        {
            y[k].re = re;
            y[k].im = im;
        }
    };
    int k = 0;
    for (; k + 1 < bins; k += 2)
    {
        one(k, 1.0);
        one(k + 1, -1.0);
    }
    // An odd count leaves one even bin, hence the plus sign: with bins = 5 the pairs are 0-1 and
    // 2-3, and bin 4 is done here.
    if (k < bins)
        one(k, 1.0);
}

template <bool kAccumulate>
CIRRANE_INLINE void MultiplyAny(Complex* y, const Complex* x, const Complex* p, const Complex* h, int bins)
{
    // With both x and p null nothing is written: y keeps its contents even when not accumulating.
    if (x && p)
        Multiply<kAccumulate, true, true>(y, x, p, h, bins);
    else if (x)
        Multiply<kAccumulate, true, false>(y, x, p, h, bins);
    else if (p)
        Multiply<kAccumulate, false, true>(y, x, p, h, bins);
}
}

CIRRANE_VECTOR_CLONES
void MultiplyBins(Complex* y, const Complex* x, const Complex* p, const Complex* h, int bins, bool accumulate)
{
    if (accumulate)
        MultiplyAny<true>(y, x, p, h, bins);
    else
        MultiplyAny<false>(y, x, p, h, bins);
}

// Sums run in several lanes: one running sum would wait on each addition.
CIRRANE_VECTOR_CLONES
double AbsoluteSum(const double* x, int n)
{
    double lane[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            lane[j] += std::fabs(x[i + j]);
    for (; i < n; ++i)
        lane[0] += std::fabs(x[i]);
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

CIRRANE_VECTOR_CLONES
double AlternatingSum(const double* x, int n)
{
    double lane[8] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j)
            lane[j] += x[i + j];
    // i is a multiple of 8 here, so its parity still gives the sign: for n = 10 the tail is x[8] -
    // x[9].
    double tail = 0.0;
    for (; i < n; ++i)
        tail += (i & 1) ? -x[i] : x[i];
    // Lane j holds the samples whose index is j modulo 8, so the odd lanes are the ones
    // subtracted.
    return ((lane[0] - lane[1]) + (lane[2] - lane[3])) + ((lane[4] - lane[5]) + (lane[6] - lane[7])) + tail;
}

CIRRANE_VECTOR_CLONES
void ScaledCopy(double* __restrict out, const double* __restrict in, double gain, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * gain;
}

CIRRANE_VECTOR_CLONES
void SubtractAlternating(double* out, const double* in, int n, double value)
{
    int i = 0;
    if (in)
    {
        // Each sample is read before its own place is written, which lets out be the same array as
        // in.
        for (; i + 1 < n; i += 2)
        {
            out[i] = in[i] - value;
            out[i + 1] = in[i + 1] + value;
        }
        if (i < n)
            out[i] = in[i] - value;
        return;
    }
    for (; i + 1 < n; i += 2)
    {
        out[i] = -value;
        out[i + 1] = value;
    }
    if (i < n)
        out[i] = -value;
}

CIRRANE_VECTOR_CLONES
void CrossfadeLinear(double* __restrict out, const double* __restrict from, const double* __restrict to, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // For n = 4 the weights of `to` are 0, 0.25, 0.5 and 0.75; full weight would fall on the
        // sample after the block.
        const double f = static_cast<double>(i) / n;
        out[i] = from[i] * (1.0 - f) + to[i] * f;
    }
}

bool IsSilentBlock(const double* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::fabs(x[i]) > kSilenceThreshold)
            return false;
    return true;
}
