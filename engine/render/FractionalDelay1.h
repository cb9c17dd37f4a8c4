#pragma once

#include "engine/buffers/BufferHelpers.h"

class SincTable1;

// One ear's delay line: delays a signal by a fractional number of samples
// through the shared SincTable1, the delay ramping per sample from one value
// to another across each call. Cost per output sample: kTaps multiply-adds
// at a steady delay (the taps are interpolated once per call), twice that
// while the delay moves or when a staged block is read at two delays.
// Prepared on the main thread; the rest runs on the audio thread and
// allocates nothing.
class FractionalDelay1
{
public:
    // Samples: the shortest delay the taps allow (they reach this far ahead of the delay).
    static constexpr double kMinDelay = 23.0;  // SincTable1::kTaps / 2 - 1

    // Main thread, may allocate: delays up to maxDelay samples, calls of up to maxFrames.
    void Prepare(double maxDelay, int maxFrames);
    // Forgets the signal: the line holds silence.
    void Clear();

    // Delays in[0 .. n) (null: silence) into out[0 .. n): sample i of the
    // call is delayed by fromDelay + (toDelay - fromDelay) i / n samples,
    // each clamped to kMinDelay .. the prepared maximum. n up to the prepared frames.
    void Process(const double* in, double* out, int n, double fromDelay, double toDelay);

    // The same line read at two steady delays, for a block whose delay jumps:
    // Stage puts in[0 .. n) (null: silence) after the line's past, replacing
    // what was staged there; Read delays samples [first, first + n) of the
    // staged signal by `delay` (clamped as above), reading no further than
    // first + n; Advance makes n staged samples part of the past. n up to the
    // prepared frames.
    void Stage(const double* in, int n);
    void Read(int first, int n, double delay, double* out);
    void Advance(int n);

private:
    double Clamp(double delay) const;
    bool Ready() const;
    // Output i of the staged signal from `first` on, at a clamped steady delay.
    void ReadSteady(int first, int n, double delay, double* out);

    const SincTable1* mTable = nullptr;
    SampleBuf mLine;  // mHistory samples of the past, then the call's input
    int mHistory = 0;
    int mMaxFrames = 0;
    double mMaxDelay = kMinDelay;
    SampleBuf mTaps;  // a steady call's interpolated taps
};
