#pragma once

#include <cstddef>
#include <vector>

// Taps of a band-limited fractional delay: a windowed sinc (cut off at the
// Nyquist frequency, Kaiser window of beta kKaiserBeta shifted and scaled to
// reach zero at its ends, each set of taps scaled to unit sum), tabulated at
// kPhases + 1 fractions; a delay between two rows interpolates them linearly.
// Within 0.012 dB of flat up to 0.9 of the Nyquist frequency for any
// fraction; between two rows the interpolated taps differ from the closed
// form below by less than 4e-7. A delay sweeping as fast as a source
// circling the head in 2 s leaves a tone's sidebands beyond 100 Hz from it
// below -114 dB at 44.1 to 192 kHz. One
// table serves every renderer: built on the first Shared call (main thread,
// allocates), read-only after.
class SincTable1
{
public:
    static constexpr int kTaps = 48;
    static constexpr int kPhases = 1024;
    static constexpr double kKaiserBeta = 8.0;

    static const SincTable1& Shared();

    // The taps for a delay of (whole + phase / kPhases) samples, phase 0 to
    // kPhases, oldest sample first: output t is the sum of tap j times input
    // t - whole - kTaps / 2 + j.
    const double* Row(int phase) const { return mRows.data() + static_cast<size_t>(phase) * kTaps; }

    // The taps the rows sample, for any fraction in [0, 1], in closed form
    // (tests; each row is built from it). A fraction of 0 gives a unit tap at
    // kTaps / 2: an integer delay is a plain copy.
    static void ExactTaps(double fraction, double* taps);

private:
    SincTable1();

    std::vector<double> mRows;  // (kPhases + 1) rows of kTaps
};
