/*
 * Fills, measures, resizes and blends sample and spectrum buffers with plain loops; the caller
 * owns every buffer passed in. Functions that write a freshly resized result compare its size
 * first, because a failed allocation leaves a buffer at its old length and the writes would
 * overrun it. Conversion to magnitude and phase is reversed by its counterpart, and a halved
 * spectrum can be mirrored again once the buffer is back at full length.
 */
#include "engine/buffers/BufferHelpers.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;
}

void HannWindow(int n, SampleBuf& w)
{
    if (n <= 0)
    {
        w.Resize(0, false);
        return;
    }
    double* p = w.Resize(n, false);
    if (w.Size() != n)
        return;
    for (int i = 0; i < n; ++i)
        p[i] = 0.5 * (1.0 - std::cos(2.0 * kPi * i / (n - 1)));
}

double SumSamples(const SampleBuf& b)
{
    double sum = 0.0;
    for (int i = 0; i < b.Size(); ++i)
        sum += b[i];
    return sum;
}

bool IsSilent(const SampleBuf& b)
{
    for (int i = 0; i < b.Size(); ++i)
        if (std::fabs(b[i]) > kSilenceThreshold)
            return false;
    return true;
}

bool IsSilentComplex(const ComplexBuf& s)
{
    for (int i = 0; i < s.Size(); ++i)
        if (std::fabs(s[i].re) > kSilenceThreshold || std::fabs(s[i].im) > kSilenceThreshold)
            return false;
    return true;
}

void ClearSamples(SampleBuf& b)
{
    ClearSamples(b.Data(), b.Size());
}

void ClearComplex(ComplexBuf& s)
{
    if (s.Size() > 0)
        std::memset(static_cast<void*>(s.Data()), 0, sizeof(Complex) * static_cast<size_t>(s.Size()));
}

void ClearSamples(double* p, int n)
{
    // An empty buffer hands over a null pointer from Data(), which memset must not be given even
    // for zero bytes.
    if (p && n > 0)
        std::memset(p, 0, sizeof(double) * static_cast<size_t>(n));
}

void AppendZeros(SampleBuf& b, int n)
{
    b.Append(nullptr, n);
}

void DropFront(SampleBuf& b, int n)
{
    if (n <= 0)
        return;
    const int size = b.Size();
    if (n >= size)
    {
        b.Resize(0, false);
        return;
    }
    // Source and target overlap when fewer samples go than stay, hence memmove. With 10 samples
    // and n = 3, samples 3 to 9 move to 0 to 6 and the size becomes 7.
    std::memmove(b.Data(), b.Data() + n, sizeof(double) * static_cast<size_t>(size - n));
    b.Resize(size - n, false);
}

void ResizeZeroPadded(SampleBuf& b, int n)
{
    const int old = b.Size();
    b.Resize(n);
    // A shrink or a failed resize leaves no new tail, so nothing is cleared then.
    if (b.Size() > old)
        ClearSamples(b.Data() + old, b.Size() - old);
}

void ResizeZeroPaddedComplex(ComplexBuf& s, int n)
{
    const int old = s.Size();
    s.Resize(n);
    if (s.Size() > old)
        std::memset(static_cast<void*>(s.Data() + old), 0, sizeof(Complex) * static_cast<size_t>(s.Size() - old));
}

void KeepLowerHalf(ComplexBuf& s)
{
    s.Resize(s.Size() / 2, false);
}

void MirrorSpectrum(ComplexBuf& s)
{
    const int m = s.Size();
    if (m < 4)
        return;
    const int half = m / 2;
    s[half] = {0.0, 0.0};
    // For m = 8, bins 5, 6 and 7 take the conjugates of bins 3, 2 and 1; bin 0 has no partner and
    // stays as it is.
    for (int k = 1; k < half; ++k)
        s[half + k] = {s[half - k].re, -s[half - k].im};
}

void ToMagnitudePhase(SampleBuf& mag, SampleBuf& phase, const ComplexBuf& s)
{
    const int n = s.Size();
    mag.Resize(n);
    phase.Resize(n);
    if (mag.Size() != n || phase.Size() != n)
        return;
    for (int i = 0; i < n; ++i)
    {
        mag[i] = std::sqrt(s[i].re * s[i].re + s[i].im * s[i].im);
        phase[i] = std::atan2(s[i].im, s[i].re);
    }
}

void FromMagnitudePhase(ComplexBuf& s, const SampleBuf& mag, const SampleBuf& phase)
{
    const int n = mag.Size();
    if (phase.Size() != n)
        return;
    s.Resize(n);
    if (s.Size() != n)
        return;
    for (int i = 0; i < n; ++i)
        s[i] = {mag[i] * std::cos(phase[i]), mag[i] * std::sin(phase[i])};
}

void ScaleSamples(SampleBuf& b, double g)
{
    double* p = b.Data();
    for (int i = 0; i < b.Size(); ++i)
        p[i] *= g;
}

int NextPow2(int n)
{
    int p = 1;
    // n = 5 steps through 1, 2 and 4 to 8; n of 1 or less gives 1.
    while (p < n)
        p <<= 1;
    return p;
}

void DownmixToMono(SampleBuf& out, const SampleBuf& a, const SampleBuf& b)
{
    if (a.Size() == 0 && b.Size() == 0)
        return;
    const int n = a.Size();
    if (n == 0 || b.Size() == 0)
    {
        out.CopyFrom(a);
        return;
    }
    double* o = out.Resize(n);
    if (out.Size() != n)
        return;
    for (int i = 0; i < n; ++i)
        o[i] = (a[i] + b[i]) * 0.5;
}

void LerpBuffers(SampleBuf& out, const SampleBuf& a, const SampleBuf& b, double t)
{
    const int n = a.Size();
    double* o = out.Resize(n);
    if (out.Size() != n)
        return;
    for (int i = 0; i < n; ++i)
        o[i] = a[i] * (1.0 - t) + b[i] * t;
}

void BilerpBuffers(SampleBuf& out, const SampleBuf& c0, const SampleBuf& c1, const SampleBuf& c2, const SampleBuf& c3,
                   double u, double v)
{
    SampleBuf low;
    SampleBuf high;
    // u runs from c0 to c2 and from c1 to c3. With u = 0.25 and v = 0.5 the weights are 0.375 for
    // c0 and c1, and 0.125 for c2 and c3.
    LerpBuffers(low, c0, c2, u);
    LerpBuffers(high, c1, c3, u);
    LerpBuffers(out, low, high, v);
}

void CrossfadeBuffers(const SampleBuf& a, const SampleBuf& b, double* out, double start, double end, double from,
                      double to)
{
    const int n = a.Size();
    const double startPos = start * n;
    const double endPos = end * n;
    for (int i = 0; i < n; ++i)
    {
        double w;
        // With n = 8, start 0.25 and end 0.75 the ramp covers samples 2 to 5, and sample 4 gets w
        // = 0.5. If end equals start the middle branch is never taken, so its division never sees
        // a zero length.
        if (i < startPos)
            w = 0.0;
        else if (i < endPos)
            w = (i - startPos) / ((end - start) * n);
        else
            w = 1.0;
        const double f = from + w * (to - from);
        out[i] = a[i] * (1.0 - f) + b[i] * f;
    }
}

const char* FileNameOfPath(const char* path)
{
    // The result points into path and lives only as long as it does; a path ending in '/' gives an
    // empty string.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}
