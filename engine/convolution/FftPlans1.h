#pragma once

#include "engine/buffers/Complex.h"

// FFTW plans for every power-of-two length 2..32768: complex and real-input
// transforms, out of place, unscaled in both directions, bins in natural
// order. FFTW is the module's private copy, so these plans belong to the
// module alone; each is made once, under this class's planner lock, and they
// are destroyed when the module unloads. Executing plans is thread-safe
// (FFTW's new-array execute functions). A plan not made in advance is made on
// first use, which allocates: Init and PrepareReal make them ahead of the
// audio thread. With arrays aligned to 16 bytes (as malloc and the engine's
// buffers give) no transform allocates; other arrays are served by slower
// plans, made on first use, that may.
class FftPlans1
{
public:
    static constexpr int kMinLength = 2;
    static constexpr int kMaxLength = 32768;

    // Makes the complex plans of every length; later calls return at once.
    // Any thread; concurrent first calls wait for the one that plans.
    static void Init();
    // Makes the real-input plans of length n (a few milliseconds each length).
    static void PrepareReal(int n);

    static bool IsSupportedLength(int n);
    // Plans made in this process so far (tests: none on the audio thread).
    static long PlansMade();

    // n bins from `in` to `out` (which must not overlap; `in` is kept). The
    // inverse uses the conjugate exponent and does not divide by n.
    static void Forward(const Complex* in, Complex* out, int n);
    static void Inverse(const Complex* in, Complex* out, int n);

    // n real samples to n/2 + 1 bins (the rest of a real signal's spectrum is
    // their mirror image); `in` is kept. in and out must not overlap.
    static void RealForward(const double* in, Complex* out, int n);
    // n/2 + 1 bins of a real signal's spectrum to n samples, n times the
    // signal; `in` is used as scratch and left unspecified.
    static void RealInverse(Complex* in, double* out, int n);
};
