#include "engine/plugin/Cirrane.h"

#include "CirraneVersion.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "description/CirraneParameterSetup.h"
#include "engine/buffers/ChannelRouting.h"
#include "engine/convolution/BlockSpectrumCache1.h"
#include "engine/convolution/BufProcessObjSmooth2.h"
#include "engine/convolution/CirraneConvolver.h"
#include "engine/convolution/FixedBufferObj.h"
#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/SharedHrtfSet.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/HeadModel.h"
#include "engine/plugin/ResourceLocator.h"
#include "engine/plugin/SampleRates.h"
#include "engine/render/SpatialRenderer1.h"

namespace
{
constexpr int kLatencyDirect = Cirrane::kBlockLength;           // the convolvers' block
constexpr int kLatencyShortBlocks = 2 * Cirrane::kBlockLength;  // plus the short-block adapter
constexpr int kUnitVersion = kCirraneVendorVersion;
// Instances made one after another convolve in different runs of a block
// (short-block path), so that those started together do not all do it in
// the same host cycle.
constexpr int kStageOffsets = 8;
std::atomic<unsigned> gInstancesMade{0};
}

Cirrane::Cirrane(const PlatformContext& platform)
    : IEffectBase(kNumParams, kCirraneChannels, 1, kCirraneEffectName, kCirraneProductName, kCirraneManufacturerName,
                  kUnitVersion, kCirraneUniqueId, kCirraneManufacturerId, kLatencyDirect, false, platform.api)
{
    FftConvolver6::InitFft();
    mStageOffset = static_cast<int>(gInstancesMade.fetch_add(1, std::memory_order_relaxed) % kStageOffsets);
    SetUpCirraneParameters(*this);
    // Starts at the default Gain's linear value, so an instance never told
    // about Gain is audible rather than silent.
    mGainSmoother = std::make_unique<ParamSmoother>(10, ParamAt(kGain)->GainFromDecibels(), 0.999);
    mAzimuthSmoother = std::make_unique<ParamSmoother>(10, 0.0, 0.0);
    mElevationSmoother = std::make_unique<ParamSmoother>(10, 0.0, 0.0);
    mWidthSmoother = std::make_unique<ParamSmoother>(10, 0.0, 0.0);

    // The editor knows where the window system keeps the shipped files.
    std::unique_ptr<IEditorView> editor;
    if (platform.makeEditor)
        editor = platform.makeEditor(EditorParams(), platform.resourceSearchPath);
    if (editor)
        editor->ResourceFolder(mResourceFolder);
    else
        mResourceFolder = LocateResourceFolder(platform.resourceSearchPath);

    mShippedHrtf = AcquireHrtfSet(mResourceFolder);
    mHrtf = mShippedHrtf;
    mHrtfProblem = HrtfSetProblem(mResourceFolder, *mHrtf);
    mChoice.name = mHrtfProblem.empty() ? kShippedSetName : "";
    mChoice.message = mHrtfProblem;
    mBlockSpectra = std::make_unique<BlockSpectrumCache1>(kBlockLength);
    int made = 0;
    auto makeConvolver = [this, &made] {
        auto* convolver = new CirraneConvolver(kBlockLength, true, true, false);
        convolver->ShareBlockSpectra(*mBlockSpectra);
        mConvolvers[made++] = convolver;
        return convolver;
    };
    for (auto& pair : mEarProcessors)
        pair = std::make_unique<BufProcessObjSmooth2>(makeConvolver(), makeConvolver(), kBlockLength);
    mFixedBuffer = std::make_unique<FixedBufferObj>(kBlockLength);
    mRenderer = std::make_unique<SpatialRenderer1>();
    mHighQuality = ParamAt(kQuality)->Value() >= 0.5;
    mDiffuseEq = ParamAt(kDiffuseEq)->Value() >= 0.5;

    if (editor)
        AttachEditor(std::move(editor));
    FillPresets("-", 1);
    LabelChannels();
}

// The pairs go first: their convolvers use the block spectra.
Cirrane::~Cirrane()
{
    // A load under way finishes before the members it swaps go.
    StopFileLoader();
    for (auto& pair : mEarProcessors)
        pair.reset();
}

IEffectBase::Refusal Cirrane::RefusalAt(double sampleRate) const
{
    if (!IsSupportedSampleRate(sampleRate))
        return {Refusal::Kind::kSampleRate, UnsupportedRateReason(sampleRate)};
    if (!mHrtfProblem.empty() && mPlaysShippedSet.load(std::memory_order_acquire))
        return {Refusal::Kind::kMissingData, mHrtfProblem};
    return {};
}

void Cirrane::ParameterChanged(int index)
{
    std::lock_guard lock(Mutex());
    switch (index)
    {
    case kAzimuth: mAzimuthSmoother->SetTarget(-ParamAt(kAzimuth)->Value()); break;
    case kElevation: mElevationSmoother->SetTarget(-ParamAt(kElevation)->Value()); break;
    case kSourceWidth: mWidthSmoother->SetTarget(ParamAt(kSourceWidth)->Value()); break;
    case kGain: mGainSmoother->SetTarget(ParamAt(kGain)->GainFromDecibels()); break;
    case kQuality: SetQuality(ParamAt(kQuality)->Value() >= 0.5); break;
    case kDiffuseEq:
        mDiffuseEq = ParamAt(kDiffuseEq)->Value() >= 0.5;
        SelectAlignedSource();
        break;
    default: return;
    }
}

void Cirrane::PrepareProcessing()
{
    std::lock_guard lock(Mutex());
    // Longer warm-up at higher rates, where the responses are longer.
    mWarmUpLength = static_cast<int>(std::ceil(SampleRate() / 44100.0) * kBlockLength);
    mShortBlocks = BlockSize() < kBlockLength;
    for (CirraneConvolver* convolver : mConvolvers)
        convolver->SetRunsAhead(mShortBlocks);
    ReserveWorkingBuffers();
    if (mAlignedRate != SampleRate() || !mAligned.plain)
        UseAligned(AcquireAligned(mHrtf, SampleRate()));
    // Room for a set with longer responses chosen later, too.
    mRenderer->Prepare(SampleRate(), std::max(BlockSize(), kBlockLength), mShortBlocks, 2 * AlignedLength(mAligned));
    SelectAlignedSource();
    // The bypass delay gets room for either rendering's latency, so that a
    // switch of Quality allocates nothing.
    ChangeLatency(std::max(mShortBlocks ? kLatencyShortBlocks : kLatencyDirect, mRenderer->LatencyFrames()));
    ChangeLatency(LatencyInForce());
    RestartProcessing();
}

int Cirrane::LatencyInForce() const
{
    if (mHighQuality)
        return mRenderer->LatencyFrames();
    return mShortBlocks ? kLatencyShortBlocks : kLatencyDirect;
}

void Cirrane::SetQuality(bool high)
{
    std::lock_guard lock(Mutex());
    if (high == mHighQuality)
        return;
    mHighQuality = high;
    RestartProcessing();
    ChangeLatency(LatencyInForce());
}

void Cirrane::RestartProcessing() noexcept
{
    mRestarter.Arm();
    mHeardLastBlock = false;
    mPreparedEars = 0;
    mConvolvedEars = 0;
    mRunsIntoBlock = 0;
    mHaveLastBlock = false;
    for (DeferredResponse& deferred : mDeferred)
        deferred.pending = false;
    for (auto& pair : mEarProcessors)
    {
        pair->Reset();
        pair->Reset(mWarmUpLength);
    }
    mAzimuthSmoother->ResetTo(-ParamAt(kAzimuth)->Value());
    mElevationSmoother->ResetTo(-ParamAt(kElevation)->Value());
    mWidthSmoother->ResetTo(ParamAt(kSourceWidth)->Value());
    mFixedBuffer->Reset();
    mRenderer->Restart();
}

void Cirrane::ReserveWorkingBuffers()
{
    // Two channels of the largest block either path sees, and the longest
    // response the current rate gives.
    const int frames = std::max(BlockSize(), kBlockLength);
    for (ChannelList* list : {&mIns, &mOuts})
    {
        list->reserve(2);
        while (list->size() < 2)
            list->emplace_back();
        for (SampleBuf& channel : *list)
            channel.Reserve(frames);
    }
    mSideIns.reserve(1);
    mSpareChannels.reserve(5);
    mMono.Reserve(frames);
    for (SampleBuf& ear : mEarBlocks)
        ear.Reserve(kBlockLength);
    mResampler.Prepare(mHrtf->DataSampleRate(), SampleRate(), kBlockLength, true);
    const int responseLength = std::max(mResampler.PreparedLength(), kBlockLength);
    for (SampleBuf& response : mResponses)
        response.Reserve(responseLength);
    mMix.Reserve(mHrtf->LongestResponse());
    for (auto& pair : mEarProcessors)
        pair->Reserve(frames, responseLength);
}

void Cirrane::ResampleResponse(SampleBuf& buffer)
{
    mResampler.Resample(buffer);
}

void Cirrane::StepDirection()
{
    mAzimuthSmoother->Step();
    mElevationSmoother->Step();
    mWidthSmoother->Step();
    mSmoothedAzimuth = mAzimuthSmoother->Value();
    mSmoothedElevation = mElevationSmoother->Value();
    mSmoothedWidth = mWidthSmoother->Value();
}

void Cirrane::PrepareResponses(int first, int ears)
{
    // Each ear's response is built, resampled and handed to its pair for the
    // pair's next block. Both ears are resampled side by side: the results are
    // those of one after the other. A pair in the middle of a warm-up would
    // drop the response unseen: none is built for it (handing it in would
    // change nothing either). One about to crossfade would keep it pending
    // only until the next block's: it is built then, and only if that one
    // cannot be.
    if (first == 0)
        StepDirection();
    const EarDelays delays = ComputeEarDelays(mSmoothedAzimuth, mSmoothedElevation, mSmoothedWidth);
    bool built[2] = {false, false};
    for (int ear = first; ear < ears; ++ear)
    {
        BufProcessObjSmooth2& pair = *mEarProcessors[ear];
        const double delay = ear == 0 ? delays.t0 : delays.t1;
        DeferredResponse& deferred = mDeferred[ear];
        if (!pair.WantsResponse())
            continue;
        if (pair.CrossfadesNext())
        {
            deferred = {true, mSmoothedElevation, delays.dataAzimuth, delay};
            continue;
        }
        built[ear] = mHrtf->BuildResponse(mResponses[ear], mMix, ear, kBlockLength, mSmoothedElevation,
                                          delays.dataAzimuth, delay);
        if (!built[ear] && deferred.pending)
            built[ear] = mHrtf->BuildResponse(mResponses[ear], mMix, ear, kBlockLength, deferred.elevation,
                                              deferred.azimuth, deferred.delay);
        deferred.pending = false;
    }
    if (built[0] && built[1])
        mResampler.ResamplePair(mResponses[0], mResponses[1]);
    else
        for (int ear = first; ear < ears; ++ear)
            if (built[ear])
                ResampleResponse(mResponses[ear]);
    for (int ear = first; ear < ears; ++ear)
        if (built[ear])
            mEarProcessors[ear]->SetResponseSwap(mResponses[ear]);
    mPreparedEars = std::max(mPreparedEars, ears);
}

void Cirrane::ConvolveEars(int ears)
{
    for (int ear = 0; ear < ears; ++ear)
    {
        SampleBuf& out = mOuts[static_cast<size_t>(ear)];
        mEarProcessors[ear]->Process(mMono.Data(), out.Size() > 0 ? out.Data() : nullptr, mIns[0].Size());
    }
    mPreparedEars = 0;
}

bool Cirrane::AdvanceBlockWork(int ears, int runFrames)
{
    // The next block's output depends only on the blocks before it: its
    // responses (in the block's first run: the direction in force then),
    // then each ear's convolution of the last block (the convolvers run
    // ahead), one step per call, the convolutions from a run that depends on
    // the instance (runFrames 0: now).
    if (mPreparedEars < ears)
    {
        PrepareResponses(mPreparedEars, ears);
        return true;
    }
    const int runsPerBlock = kBlockLength / std::max(runFrames, 1);
    const int firstConvolvingRun = runFrames > 0 ? 1 + mStageOffset % std::max(1, runsPerBlock - 3) : 0;
    if (mConvolvedEars < ears && mRunsIntoBlock >= firstConvolvingRun)
    {
        SampleBuf& out = mEarBlocks[mConvolvedEars];
        out.Resize(kBlockLength, false);
        ClearSamples(out);
        mEarProcessors[mConvolvedEars]->Process(mHaveLastBlock ? mMono.Data() : nullptr, out.Data(), kBlockLength);
        ++mConvolvedEars;
        return true;
    }
    return false;
}

void Cirrane::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    CheckTransportStart();
    MarkDuplicateSideChains(nFrames);
    // The driver hands over pieces of at most the prepared block size, which
    // chose the path: the adapter never sees a call of a whole block.
    assert(!mShortBlocks || nFrames < kBlockLength);
    ProcessPiece(inputs, outputs, nFrames);
}

void Cirrane::ProcessPiece(double** inputs, double** outputs, int nFrames)
{
    GatherChannels(*this, inputs, outputs, nFrames, mIns, mSideIns, mOuts, mSpareChannels);
    if (mIns.empty() || mOuts.empty())
        return;

    // The block in which playback stops is processed and faded out, as the
    // start fades in; silence follows.
    const bool stopping = !TransportPlaying();
    if (stopping && !mHeardLastBlock)
    {
        mRestarter.Arm();
        for (size_t i = 0; i < mOuts.size(); ++i)
            ClearSamples(outputs[i], nFrames);
        return;
    }

    mRestarter.Apply(mIns);
    if (mHighQuality)
    {
        ProcessHighQuality(outputs, nFrames, stopping);
        return;
    }

    const bool shortBlocks = mShortBlocks;
    const int ears = std::min(2, static_cast<int>(mOuts.size()));
    if (shortBlocks)
    {
        // The next block's responses are made in the run that brings its
        // first sample, from the direction in force then, so that the run
        // completing the block only convolves: a direction change is heard
        // one block later than on the direct path. A run of no frames brings
        // none and leaves the work as it is.
        if (nFrames > 0)
        {
            AdvanceBlockWork(ears, nFrames);
            ++mRunsIntoBlock;
        }
        mFixedBuffer->PushInput(mIns);
        if (!mFixedBuffer->PullInput(mIns))
        {
            mFixedBuffer->PullOutput(mOuts, nFrames);
            FinishBlock(outputs, mOuts[0].Size(), stopping);
            return;
        }
        // The run completing a block does what the runs before left undone.
        while (AdvanceBlockWork(ears, 0))
        {
        }
        mFixedBuffer->PrepareOutput(mOuts);
        for (int ear = 0; ear < ears; ++ear)
            mOuts[static_cast<size_t>(ear)].CopyFrom(mEarBlocks[ear]);
        mPreparedEars = 0;
        mConvolvedEars = 0;
        mRunsIntoBlock = 0;
        // A run whose length does not divide the block also brought the
        // first samples of the next one: it is that block's first run.
        if (mFixedBuffer->QueuedInput() > 0)
        {
            AdvanceBlockWork(ears, nFrames);
            mRunsIntoBlock = 1;
        }
    }
    else
    {
        // An ear whose convolvers are still in their leading silence leaves its
        // channel as it is: silence, never the stale contents of the output buffer.
        for (SampleBuf& out : mOuts)
            ClearSamples(out);
    }

    if (mIns.size() == 2)
        DownmixToMono(mMono, mIns[0], mIns[1]);
    else
        mMono.CopyFrom(mIns[0]);

    if (shortBlocks)
        mHaveLastBlock = mMono.Size() > 0;  // convolved in the runs of the next block
    else
    {
        PrepareResponses(0, mMono.Size() > 0 ? ears : 0);
        if (mMono.Size() > 0)
            ConvolveEars(ears);
    }

    ApplyLevelAndGain();

    if (shortBlocks)
    {
        mFixedBuffer->PushOutput(mOuts);
        mFixedBuffer->PullOutput(mOuts, nFrames);
    }
    FinishBlock(outputs, nFrames, stopping);
}

void Cirrane::FinishBlock(double** outputs, int nFrames, bool stopping)
{
    if (stopping)
    {
        SecureRestarter::FadeOut(mOuts);
        mRestarter.Arm();
    }
    mHeardLastBlock = !stopping;
    ScatterChannels(mOuts, outputs, nFrames);
}

void Cirrane::ApplyLevelAndGain()
{
    // Responses are stored at the data rate; resampling to a higher rate spreads
    // the same energy over more samples. Each sample is scaled, doubled and
    // gained in that order, one multiplication at a time.
    const double rateScale = mHrtf->DataSampleRate() / SampleRate();
    const int length = mOuts[0].Size();
    double* left = mOuts[0].Data();
    double* right = mOuts.size() == 2 ? mOuts[1].Data() : nullptr;
    assert(!right || mOuts[1].Size() == length);
    if (mGainSmoother->IsSettled())
    {
        mGainSmoother->Step();
        mSmoothedGain = mGainSmoother->Value();
        const double gain = mSmoothedGain;
        for (int i = 0; i < length; ++i)
            left[i] = left[i] * rateScale * 2.0 * gain;
        if (right)
            for (int i = 0; i < length; ++i)
                right[i] = right[i] * rateScale * 2.0 * gain;
        return;
    }
    for (int i = 0; i < length; ++i)
    {
        mGainSmoother->Step();
        mSmoothedGain = mGainSmoother->Value();
        left[i] = left[i] * rateScale * 2.0 * mSmoothedGain;
        if (right)
            right[i] = right[i] * rateScale * 2.0 * mSmoothedGain;
    }
}

std::unique_ptr<IEffectBase> CreateCirrane(const PlatformContext& platform)
{
    // Created on first use, destroyed at exit; never two constructions at once.
    static std::recursive_mutex factoryLock;
    std::lock_guard lock(factoryLock);
    return std::make_unique<Cirrane>(platform);
}
