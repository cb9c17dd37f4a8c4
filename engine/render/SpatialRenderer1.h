#pragma once

#include <cstdint>

#include "engine/buffers/BufferHelpers.h"
#include "engine/render/EarRenderer1.h"
#include "engine/render/SampleQueue1.h"
#include "engine/render/SpatialTarget1.h"
#include "engine/render/SpectrumHistory1.h"

class IResponseSource1;

// The time-aligned moving-source renderer: a mono signal to one or two ears.
// The input is cut into blocks of kBlockLength frames whatever the calls'
// lengths. Each block takes the direction in force in the call bringing its
// first frame; each ear convolves the whole input history with that
// direction's response (uniformly partitioned overlap-save at 2N points over
// one shared history of block spectra, so a new response needs no warm-up),
// crossfades linearly across the block from the response in force when it
// changed, and delays the result by
//     D - kAlignedOnsetSeconds * rate + interaural * rate
// frames, D a whole number fixed by the rate (BaseDelayFrames), the delay
// ramping per sample across each block from the last block's value; a
// change of more than 1 % of the block is not ramped but crossfaded, the
// last block's delay into the new one, with the responses (EarRenderer1).
//
// Direct path (calls of kBlockLength frames or more): a block is rendered in
// the call that completes it. Short-block path (shorter calls): a block is
// rendered in the calls that bring the next one, one bounded step per call
// (a response, a few partition transforms, the input transform, one
// convolution, or half of one ear's crossfade and delay), the call that completes
// the next block doing what is left; instances made one after another start
// at different calls. A response's onset at kAlignedOnsetSeconds comes out at
// LatencyFrames() + interaural * rate frames.
class SpatialRenderer1
{
public:
    static constexpr int kBlockLength = 1024;

    SpatialRenderer1();
    SpatialRenderer1(const SpatialRenderer1&) = delete;
    SpatialRenderer1& operator=(const SpatialRenderer1&) = delete;

    // Main thread, may allocate: everything Process needs for calls of up to
    // maxFrames frames and responses of up to maxResponseLength samples at
    // sampleRate; shortBlocks chooses the path. Restarts.
    void Prepare(double sampleRate, int maxFrames, bool shortBlocks, int maxResponseLength);
    // kBlockLength (direct path) or 2 kBlockLength (short-block path), plus D.
    int LatencyFrames() const;
    // The longest response the last Prepare made room for.
    int ReservedResponseLength() const { return mMaxResponseLength; }
    // D at a rate: the onset and the largest interaural lead, whole frames,
    // plus what the delay's taps reach ahead.
    static int BaseDelayFrames(double sampleRate);

    // Audio thread. Not owned: read only within Process, never again once
    // another is set, so the caller may free the earlier one when this
    // returns. Each block reads the source set when its responses are built:
    // from the block being gathered on (direct path; on the short-block path
    // from the one rendered meanwhile), crossfaded like a direction change
    // (also when the pointer is the same: its responses are taken as new).
    // Null keeps the responses in force. A source at another rate than the
    // prepared one, or with responses longer than prepared, gives none.
    void SetSource(const IResponseSource1* source);
    // Audio thread, allocates nothing: forgets the signal, the responses and
    // the delays; the next block starts with its own response and delay,
    // neither crossfaded nor ramped.
    void Restart();

    // Audio thread, allocates nothing, no locks: n frames (any n >= 0) of
    // mono (null: silence) in, n frames to out[0 .. ears) (ears 1 or 2; a
    // null out[i] is skipped). target: the direction in force now. An ear
    // left out of a block starts afresh when it comes back.
    void Process(const double* mono, double* const* out, int ears, int n, const SpatialTarget1& target);

private:
    // A block's work, in order; the steps of an ear that has nothing to do cost nothing.
    enum Step
    {
        kResponse0,
        kResponse1,
        kPartitions0,
        kPartitions1,
        kInputTransform,
        kConvolveInForce0,
        kConvolveNext0,
        kConvolveInForce1,
        kConvolveNext1,
        kFinish0,
        kFinish1,
        kDone
    };
    // What a block takes at its first frame.
    struct BlockStart
    {
        SpatialTarget1 target;
        int ears = 2;
    };

    void ProcessPiece(const double* mono, double* const* out, int offset, int ears, int n,
                      const SpatialTarget1& target);
    void CompleteBlock(int runFrames);
    // Steps of the pending block: one that does work, or all (all true).
    void RunSteps(bool all);
    // Runs the step due; false when it had nothing to do.
    bool RunStep();
    bool BuildResponse(int ear);
    int PlannedSteps() const;
    ResponseKey1 KeyOf(const BlockStart& block) const;
    double DelayFrames(const SpatialTarget1& target, int ear) const;

    bool mPrepared = false;
    double mSampleRate = 48000.0;
    bool mShortBlocks = false;
    int mMaxFrames = 0;
    int mMaxResponseLength = 0;
    int mBaseDelay = 0;
    int mStageOffset = 0;  // short-block path: which call of a block starts its work, per instance

    const IResponseSource1* mSource = nullptr;
    uint64_t mSourceGeneration = 1;

    SampleBuf mGather;  // the block being gathered
    int mFill = 0;
    BlockStart mGathering;

    // The block being rendered (short-block path: while the next one gathers).
    bool mHasPending = false;
    BlockStart mPending;
    Step mStep = kDone;
    int mFinishPiece = 0;  // the piece of an ear's crossfade and delay due
    int mRunsSincePending = 0;
    int mFirstStepRun = 1;
    SampleBuf mWindow;  // the block before the pending one, then the pending one

    SpectrumHistory1 mHistory;
    EarRenderer1 mEars[2];
    ComplexBuf mProduct;  // N + 1 bins of scratch
    SampleBuf mTime;      // 2N samples of scratch
    SampleBuf mBlockOut;  // one ear's finished block
    SampleQueue1 mQueues[2];
};
