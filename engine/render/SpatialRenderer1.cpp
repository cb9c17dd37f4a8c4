/*
 * Gathers mono input of any call length into blocks of kN samples, renders each block for one or
 * two ears and hands the result out through a queue per ear, primed with silence so that output
 * can flow before a block is done. A full block becomes the pending one, which RunSteps carries
 * through a chain of steps. Outside short-block mode the whole chain runs in the call that
 * completes the block; otherwise it is spread over later calls. Both ears share the scratch
 * buffers, so one ear's use has to end before the other's begins.
 */
#include "engine/render/SpatialRenderer1.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/hrtf/ResponseSource1.h"
#include "engine/render/SincTable1.h"

namespace
{
constexpr int kN = SpatialRenderer1::kBlockLength;
// Partition transforms per step: a response of 2N samples is one step.
constexpr int kPartitionsPerStep = 2;
// An ear's crossfade and delay, the costliest step, goes in pieces.
constexpr int kFinishPieces = 2;
// kFinishPieces has to divide kN exactly: if the last piece ended short of the block,
// EarRenderer1::Finish would not bring the next response into force.
constexpr int kFinishPiece = kN / kFinishPieces;
// Renderers made one after another start a block's work in different calls
// (short-block path), so that those started together do not all do the same
// step in the same host cycle.
constexpr int kStageOffsets = 8;
std::atomic<unsigned> gRenderersMade{0};
}

// Relaxed order is enough, as the counter guards no other data. The first eight instances get
// offsets 0 to 7 and the ninth gets 0 again.
SpatialRenderer1::SpatialRenderer1()
    : mStageOffset(static_cast<int>(gRenderersMade.fetch_add(1, std::memory_order_relaxed) % kStageOffsets))
{
}

int SpatialRenderer1::BaseDelayFrames(double sampleRate)
{
    // The smallest value DelayFrames can give, at an interaural delay of -kMaxInterauralSeconds,
    // is thus at least 24 samples, above the 23 that FractionalDelay1 clamps to.
    return static_cast<int>(std::ceil((kAlignedOnsetSeconds + kMaxInterauralSeconds) * sampleRate)) +
           SincTable1::kTaps / 2;
}

void SpatialRenderer1::Prepare(double sampleRate, int maxFrames, bool shortBlocks, int maxResponseLength)
{
    mSampleRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    mShortBlocks = shortBlocks;
    mMaxFrames = std::max(maxFrames, 1);
    mMaxResponseLength = std::max(maxResponseLength, 1);
    mBaseDelay = BaseDelayFrames(mSampleRate);

    mGather.Resize(kN, false);
    mWindow.Resize(2 * kN, false);
    mProduct.Resize(kN + 1, false);
    mTime.Resize(2 * kN, false);
    mBlockOut.Resize(kN, false);
    mHistory.Prepare(kN, (mMaxResponseLength + kN - 1) / kN);
    // The largest interaural delay gives the longest delay an ear can be asked for. DelayFrames
    // reads mSampleRate and mBaseDelay, so both have to be set before this.
    SpatialTarget1 farthest;
    farthest.interaural[0] = kMaxInterauralSeconds;
    for (EarRenderer1& ear : mEars)
        ear.Prepare(kN, mMaxResponseLength, DelayFrames(farthest, 0));
    // A call finds at most a block and its own frames queued beyond what it takes.
    for (SampleQueue1& queue : mQueues)
        queue.Reserve(3 * kN + mMaxFrames);
    mPrepared = mGather.Size() == kN && mWindow.Size() == 2 * kN && mProduct.Size() == kN + 1 &&
                mTime.Size() == 2 * kN && mBlockOut.Size() == kN;
    Restart();
}

int SpatialRenderer1::LatencyFrames() const
{
    return (mShortBlocks ? 2 * kN : kN) + mBaseDelay;
}

void SpatialRenderer1::SetSource(const IResponseSource1* source)
{
    // Only the pointer is kept, so the source has to outlive its use here. The new generation
    // makes every key differ from the one in force, so the ears ask for a response even in an
    // unchanged direction.
    mSource = source;
    ++mSourceGeneration;
}

void SpatialRenderer1::Restart()
{
    mFill = 0;
    mHasPending = false;
    mStep = kDone;
    mRunsSincePending = 0;
    mHistory.Clear();
    ClearSamples(mWindow);
    for (EarRenderer1& ear : mEars)
        ear.Restart();
    for (SampleQueue1& queue : mQueues)
    {
        queue.Clear();
        // In short-block mode a block's output may arrive only when the next block completes, a
        // whole block later, hence the second block of silence.
        queue.Push(nullptr, mShortBlocks ? 2 * kN : kN);
    }
}

double SpatialRenderer1::DelayFrames(const SpatialTarget1& target, int ear) const
{
    const double interaural = std::clamp(target.interaural[ear], -kMaxInterauralSeconds, kMaxInterauralSeconds);
    return mBaseDelay + (interaural - kAlignedOnsetSeconds) * mSampleRate;
}

ResponseKey1 SpatialRenderer1::KeyOf(const BlockStart& block) const
{
    return {mSourceGeneration, block.target.elevation, block.target.azimuth};
}

void SpatialRenderer1::Process(const double* mono, double* const* out, int ears, int n, const SpatialTarget1& target)
{
    ears = std::clamp(ears, 1, 2);
    if (!mPrepared)
    {
        for (int ear = 0; ear < ears; ++ear)
            if (out && out[ear] && n > 0)
                ClearSamples(out[ear], n);
        return;
    }
    // Longer calls than prepared go in pieces, as several calls would.
    for (int done = 0; done < n;)
    {
        const int piece = std::min(n - done, mMaxFrames);
        ProcessPiece(mono ? mono + done : nullptr, out, done, ears, piece, target);
        done += piece;
    }
}

void SpatialRenderer1::ProcessPiece(const double* mono, double* const* out, int offset, int ears, int n,
                                    const SpatialTarget1& target)
{
    // The counter moves only while a block is pending, and from run mFirstStepRun on each call
    // does one working step.
    if (mHasPending && ++mRunsSincePending >= mFirstStepRun)
        RunSteps(false);
    for (int pos = 0; pos < n;)
    {
        // Target and ear count are taken with a block's first sample; a change in mid-block waits
        // for the next block.
        if (mFill == 0)
            mGathering = {target, ears};
        const int take = std::min(n - pos, kN - mFill);
        if (mono)
            std::memcpy(mGather.Data() + mFill, mono + pos, sizeof(double) * static_cast<size_t>(take));
        else
            ClearSamples(mGather.Data() + mFill, take);
        mFill += take;
        pos += take;
        if (mFill == kN)
            CompleteBlock(n);
    }
    // Both queues are pulled even where no output is wanted, so that they stay equally long.
    for (int ear = 0; ear < 2; ++ear)
        mQueues[ear].Pull(ear < ears && out && out[ear] ? out[ear] + offset : nullptr, n);
}

void SpatialRenderer1::CompleteBlock(int runFrames)
{
    mFill = 0;
    // This has to come before the copies below, which overwrite the window half and the target
    // that the unfinished steps still read.
    if (mHasPending)
        RunSteps(true);  // the run completing a block does what the runs before left
    std::memcpy(mWindow.Data() + kN, mGather.Data(), sizeof(double) * kN);
    mPending = mGathering;
    mHasPending = true;
    mStep = kResponse0;
    mFinishPiece = 0;
    mRunsSincePending = 0;
    if (!mShortBlocks)
    {
        RunSteps(true);
        return;
    }
    // The steps go into the runs before the next block completes, from one
    // that depends on the instance.
    const int runsPerBlock = kN / std::max(runFrames, 1);
    // With 16 runs per block and 7 planned steps, 9 starting runs are possible and offset 5 starts
    // at run 6. When the steps outnumber the runs, the start is run 1.
    mFirstStepRun = 1 + mStageOffset % std::max(1, runsPerBlock - PlannedSteps());
}

int SpatialRenderer1::PlannedSteps() const
{
    const ResponseKey1 key = KeyOf(mPending);
    const int partitions = mSource ? (mSource->Length() + kN - 1) / kN : 0;
    int steps = 1;  // the input transform
    for (int ear = 0; ear < mPending.ears; ++ear)
    {
        const EarRenderer1& e = mEars[ear];
        // Building and convolving take one step each, the rest are transforms: 3 partitions make 2
        // + 2 = 4 steps.
        if (mSource && e.WantsResponse(key))
            steps += 2 + (partitions + kPartitionsPerStep - 1) / kPartitionsPerStep;
        steps += (e.HasResponse() ? 1 : 0) + kFinishPieces;
    }
    return steps;
}

void SpatialRenderer1::RunSteps(bool all)
{
    while (mStep < kDone)
    {
        // Steps with nothing to do are passed over within the same call, so a run ends after one
        // that did work.
        if (RunStep() && !all)
            break;
    }
    if (mStep < kDone || !mHasPending)
        return;
    // An ear left out of the block stays in step, silent, and starts afresh when it comes back.
    if (mPending.ears < 2)
    {
        // Process clamps the ear count to at least 1, so only the second ear can be missing.
        mQueues[1].Push(nullptr, kN);
        mEars[1].Restart();
    }
    mHasPending = false;
}

bool SpatialRenderer1::BuildResponse(int ear)
{
    const IResponseSource1* source = mSource;
    const ResponseKey1 key = KeyOf(mPending);
    if (ear >= mPending.ears || !source || !mEars[ear].WantsResponse(key))
        return false;
    // A response longer than prepared would not fit the ear's storage. The rate tolerance is
    // relative, 0.048 Hz at 48 kHz. On refusal the response in force goes on sounding.
    const int length = source->Length();
    if (length <= 0 || length > mMaxResponseLength ||
        std::fabs(source->SampleRate() - mSampleRate) > 1e-6 * mSampleRate)
        return false;
    // The attempt counts as work even if the source has nothing for this direction; later steps
    // check HasNext for themselves.
    mEars[ear].BuildNext(*source, ear, key);
    return true;
}

bool SpatialRenderer1::RunStep()
{
    const Step step = mStep;
    bool worked = false;
    switch (step)
    {
    case kResponse0:
    case kResponse1: worked = BuildResponse(step - kResponse0); break;
    case kPartitions0:
    case kPartitions1:
    {
        EarRenderer1& ear = mEars[step - kPartitions0];
        if (ear.HasNext())
        {
            worked = true;
            if (!ear.TransformNext(kPartitionsPerStep))
                return true;  // more of this ear's partitions in the next step
        }
        break;
    }
    case kInputTransform:
        // The window holds the previous block and then the new one, as overlap-save needs. It is
        // pushed before the move, which makes the new block the next window's first half.
        mHistory.Push(mWindow.Data());
        std::memmove(mWindow.Data(), mWindow.Data() + kN, sizeof(double) * kN);
        worked = true;
        break;
    case kConvolveInForce0:
    case kConvolveInForce1:
    {
        // The division by 2 relies on the in-force steps of the two ears lying two enumerators
        // apart.
        const int ear = (step - kConvolveInForce0) / 2;
        worked = ear < mPending.ears && mEars[ear].HasResponse();
        if (worked)
            mEars[ear].ConvolveInForce(mHistory, mProduct.Data(), mTime.Data());
        break;
    }
    case kConvolveNext0:
    case kConvolveNext1:
    {
        const int ear = (step - kConvolveNext0) / 2;
        worked = ear < mPending.ears && mEars[ear].HasNext();
        if (worked)
            mEars[ear].ConvolveNext(mHistory, mProduct.Data(), mTime.Data());
        break;
    }
    case kFinish0:
    case kFinish1:
    {
        const int ear = step - kFinish0;
        worked = ear < mPending.ears;
        if (worked)
        {
            const int first = mFinishPiece * kFinishPiece;
            mEars[ear].Finish(DelayFrames(mPending.target, ear), first, kFinishPiece, mBlockOut.Data() + first);
            if (++mFinishPiece < kFinishPieces)
                return true;  // the rest in the next step
            mFinishPiece = 0;
            // Queued only once both pieces are in, and before the other ear writes its own block
            // into mBlockOut.
            mQueues[ear].Push(mBlockOut.Data(), kN);
        }
        break;
    }
    case kDone: return false;
    }
    mStep = static_cast<Step>(step + 1);
    return worked;
}
