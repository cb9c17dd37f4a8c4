#pragma once

#include "engine/buffers/Complex.h"

// Process-wide FFTW plans for every power-of-two length 2..32768: complex
// transforms in place, and real-input transforms out of place. All are
// unscaled in both directions and keep bins in natural order. Plans are made
// once per process by Init(); executing them is thread-safe (FFTW's new-array
// execute functions), so any thread may transform at any time after Init().
class FftPlans1
{
public:
    static constexpr int kMinLength = 2;
    static constexpr int kMaxLength = 32768;

    // Builds every plan on the first call; later calls return at once. Any
    // thread; concurrent first calls wait for the one that plans.
    static void Init();

    static bool IsSupportedLength(int n);

    // n bins in place; the inverse uses the conjugate exponent and does not divide by n.
    static void Forward(Complex* data, int n);
    static void Inverse(Complex* data, int n);

    // n real samples to n/2 + 1 bins (the rest of a real signal's spectrum is
    // their mirror image); `in` is left as it was. in and out must not overlap.
    static void RealForward(const double* in, Complex* out, int n);
    // n/2 + 1 bins of a real signal's spectrum to n samples, n times the
    // signal; `in` is used as scratch and left unspecified.
    static void RealInverse(Complex* in, double* out, int n);
};
