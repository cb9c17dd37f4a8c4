#pragma once

#include <cstdint>

#include "engine/buffers/BufferHelpers.h"
#include "engine/render/FractionalDelay1.h"
#include "engine/render/ResponseSpectra1.h"

class IResponseSource1;
class SpectrumHistory1;

// The response a block asks for: its source (by the generation the
// renderer's SetSource gave it) and its direction.
struct ResponseKey1
{
    uint64_t source = 0;
    double elevation = 0.0;
    double azimuth = 0.0;
    bool operator==(const ResponseKey1& other) const = default;
};

// One ear of the time-aligned renderer, one block at a time: the response in
// force and, in a block that changes it, the next one, each convolved with
// the shared input history; a linear crossfade from the one to the other
// across the block; then the ear's fractional delay. Linear rather than
// sin^2: a response that changes steadily from block to block is followed
// without the ripple at the block rate a sin^2 fade adds (an orbit's
// sidebands beyond 100 Hz from a tone come out 18 to 30 dB lower). Prepared
// on the main thread; the rest runs on the audio thread and allocates nothing.
//
// A delay that moves by more than kLargestRamp of the block from one block to
// the next (a source jumping to the other side, the width jumping) is not
// ramped: a ramp bends the pitch by the change over the block, 6 % for the
// 1.3 ms of a jump across the head, a chirp. The block instead crossfades,
// with the responses' weights, from the response in force read at the last
// block's delay to the next one read at the new delay (the one response when
// it stays). The line keeps one stream, the next response's: reads at the new
// delay that reach before the block hear the stream in force there; those
// are the block's first delay + kTaps / 2 samples, weighted below
// (delay + kTaps / 2) / N. The two steady reads cost what a ramp's does.
class EarRenderer1
{
public:
    // Of the block: the largest delay change a block ramps, so that a ramp
    // bends the pitch by 1 % at most (10.24 frames in blocks of 1024).
    static constexpr double kLargestRamp = 0.01;
    // Main thread, may allocate: blocks of blockLength samples, responses up
    // to maxResponseLength samples, delays up to maxDelay samples.
    void Prepare(int blockLength, int maxResponseLength, double maxDelay);
    // Forgets the responses, the delay and the signal: the next block starts
    // with its own response and delay, neither crossfaded nor ramped.
    void Restart();

    bool HasResponse() const { return mHasResponse; }
    bool HasNext() const { return mHasNext; }
    // The block asks for another response than the one in force.
    bool WantsResponse(const ResponseKey1& key) const { return !mHasResponse || !(key == mKey); }

    // Builds the source's response for `key` (Length() up to the prepared
    // length) as the next one; false when the source has none there: the one
    // in force stays.
    bool BuildNext(const IResponseSource1& source, int ear, const ResponseKey1& key);
    // Transforms up to `count` partitions of the next response; true when all are.
    bool TransformNext(int count);

    // The block's convolutions of the history's newest block (product and time are scratch).
    void ConvolveInForce(const SpectrumHistory1& history, Complex* product, double* time);
    void ConvolveNext(const SpectrumHistory1& history, Complex* product, double* time);

    // Output samples [first, first + count) of the block, into out[0 ..
    // count), in order through the block: the convolution in force crossfaded into
    // the next one when there is one (from silence when nothing was in force
    // since an earlier block; at once in the first block after Restart),
    // delayed by a delay ramping across the block from the last block's to
    // `delay` samples, or, for a larger change than kLargestRamp, the two
    // delayed reads crossfaded. `delay` is the same in every call of a
    // block. From the call that ends the block on, the next response is in
    // force.
    void Finish(double delay, int first, int count, double* out);

private:
    // The block before its delay: the crossfade, or one convolution alone; null for silence.
    const double* Mix();
    // Samples [first, first + count) of a block whose delay jumps.
    void FinishJump(double from, double to, int first, int count, double* out);

    int mN = 0;
    ResponseSpectra1 mSpectra[2];
    int mInForce = 0;  // index into mSpectra
    bool mHasResponse = false;
    bool mHasNext = false;
    bool mFresh = true;  // no block finished since Restart
    ResponseKey1 mKey;
    ResponseKey1 mNextKey;
    SampleBuf mInForceOut;
    SampleBuf mNextOut;
    SampleBuf mMix;
    const double* mFinishing = nullptr;  // the block going through the delay: null for silence
    bool mJumping = false;               // the block finishing crossfades two reads
    FractionalDelay1 mDelay;
    double mLastDelay = 0.0;
};
