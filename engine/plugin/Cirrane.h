#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "description/CirraneDescription.h"
#include "engine/buffers/BufferHelpers.h"
#include "engine/buffers/ChannelList.h"
#include "engine/hrtf/ResampleBuffer.h"
#include "engine/plugin/ParamSmoother.h"
#include "engine/plugin/SecureRestarter.h"
#include "framework/IEffectBase.h"

class AlignedHrtf1;
class BlockSpectrumCache1;
class BufProcessObjSmooth2;
class CirraneConvolver;
class FixedBufferObj;
class HRTF;
class SpatialRenderer1;
struct EarDelays;
struct PlatformContext;

// The plug-in class: the user parameters, the measured HRTF set and two
// renderings. Classic (Quality 0, the first versions' sound): one crossfading
// convolver pair per ear and the short-block adapter. High (Quality 1): the
// time-aligned renderer on the set's aligned, band-limited responses. The base
// drives it through ProcessBlock, PrepareProcessing, RestartProcessing and
// ParameterChanged.
class Cirrane : public IEffectBase
{
public:
    enum Param
    {
        kAzimuth = CirraneParam::kAzimuth,
        kElevation = CirraneParam::kElevation,
        kSourceWidth = CirraneParam::kSourceWidth,
        kGain = CirraneParam::kGain,
        kQuality = CirraneParam::kQuality,      // 0 Classic, 1 High
        kDiffuseEq = CirraneParam::kDiffuseEq,  // High quality's equaliser, 0 off
        kNumParams = kCirraneParamSlots
    };

    static constexpr int kBlockLength = 1024;  // convolver block and short-block adapter size
    // The editor's name for the set that ships with the plug-in.
    static constexpr const char* kShippedSetName = "MIT KEMAR (shipped)";

    explicit Cirrane(const PlatformContext& platform);
    ~Cirrane() override;

    // Audio thread, with the base's mutex held.
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    // Main thread, may allocate; takes the base's mutex. Sizes every buffer
    // for SampleRate() and BlockSize(), chooses the path once (the short-block
    // adapter when BlockSize() is below kBlockLength), reports the latency
    // that path has, then restarts.
    void PrepareProcessing() override;
    // Audio thread, mutex held: empty convolvers and adapter, direction
    // smoothers on their targets, the fade-in armed.
    void RestartProcessing() noexcept override;
    // Any thread; takes the base's mutex. A change of Quality restarts the
    // rendering (it fades in again, as after a transport start) and reports
    // the latency of the rendering it switches to.
    void ParameterChanged(int index) override;
    // The rendering in force: Quality 1.
    bool HighQuality() const { return mHighQuality; }

    // The folder the shipped HRTF set was read from (empty when none was found).
    const std::string& ResourceFolder() const { return mResourceFolder; }
    // The set in use. Not while another thread may choose a file.
    const HRTF& HrtfSet() const { return *mHrtf; }

    // A measured set of the user's own: a SOFA file or a data folder (empty:
    // the shipped set). Loaded on the calling thread, shared with every
    // instance that chose the same file, and swapped in under the mutex
    // between two blocks: the pairs crossfade to it like to a new direction.
    // A refused file keeps the set in use; a file not found plays the shipped
    // set and stays chosen, so that saving keeps it. Both are logged. Main or
    // worker thread, never the audio thread.
    std::string ChooseFile(const std::string& path) override;
    FileChoice ChosenFile() const override;
    bool TakesFiles() const override { return true; }
    // The parameter values, then the chosen file's record when there is one.
    bool SaveState(StateBuffer& state) override;
    // The values, then the record's file (loaded here), or the shipped set
    // when the state names none.
    int LoadState(const StateBuffer& state, int startPos) override;
    bool StateEquals(const StateBuffer& data, int startPos) override;
    // A rate outside kLowestSampleRate..kHighestSampleRate, else a set that
    // cannot render every direction (one line naming the folder and what is
    // missing): hosts refuse such an instance rather than let it pass the input
    // through undirected. Any thread.
    Refusal RefusalAt(double sampleRate) const override;

private:
    enum class ChoiceKind
    {
        kUser,     // a user's choice: a refused file changes nothing
        kRestore,  // a saved state's: the file stays chosen whatever becomes of it
    };
    std::string Choose(const std::string& path, ChoiceKind kind);
    void InstallHrtf(std::shared_ptr<const HRTF> set);
    // High quality: the set's aligned responses at `rate`, without and with
    // the equaliser. Main or worker thread, may allocate.
    struct AlignedPair
    {
        std::shared_ptr<const AlignedHrtf1> plain, equalised;
    };
    static AlignedPair AcquireAligned(const std::shared_ptr<const HRTF>& set, double rate);
    // Samples in the pair's longer responses.
    static int AlignedLength(const AlignedPair& aligned);
    // Mutex held: the renderer takes the pair's response source for the equaliser switch.
    void UseAligned(AlignedPair aligned);
    void SelectAlignedSource();
    void SetQuality(bool high);
    int LatencyInForce() const;
    void ProcessHighQuality(double** outputs, int nFrames, bool stopping);
    // High quality: the user's gain, per sample, on the mono input.
    void ApplyGain();
    void ReserveWorkingBuffers();
    void ProcessPiece(double** inputs, double** outputs, int nFrames);
    void FinishBlock(double** outputs, int nFrames, bool stopping);
    void ApplyLevelAndGain();
    void ResampleResponse(SampleBuf& buffer);
    void StepDirection();
    // Responses for the next block of the pairs from `first` on; the first ear
    // steps the direction smoothers one block on.
    void PrepareResponses(int first, int ears);
    void ConvolveEars(int ears);
    // Short-block path: one more step of the next block's work in a run of
    // runFrames (0: the completing run, nothing waits); false when none was due.
    bool AdvanceBlockWork(int ears, int runFrames);

    SecureRestarter mRestarter;
    double mSmoothedAzimuth = 0.0;    // negated Azimuth
    double mSmoothedElevation = 0.0;  // negated Elevation = data elevation
    double mSmoothedWidth = 0.0;
    double mSmoothedGain = 0.0;  // linear
    std::unique_ptr<ParamSmoother> mGainSmoother;
    std::unique_ptr<ParamSmoother> mAzimuthSmoother;
    std::unique_ptr<ParamSmoother> mElevationSmoother;
    std::unique_ptr<ParamSmoother> mWidthSmoother;
    std::unique_ptr<BufProcessObjSmooth2> mEarProcessors[2];
    CirraneConvolver* mConvolvers[4] = {};  // owned by the pairs
    std::shared_ptr<const HRTF> mHrtf;      // in use; shared with every instance on the same file
    std::shared_ptr<const HRTF> mShippedHrtf;
    std::unique_ptr<FixedBufferObj> mFixedBuffer;
    std::string mResourceFolder;
    std::string mHrtfProblem;
    // Neither is taken on the audio thread. Choosing: one load and swap at a
    // time; choice: mChoice, read from any thread.
    std::mutex mChoosingMutex;
    mutable std::mutex mChoiceMutex;
    FileChoice mChoice;
    std::atomic<bool> mPlaysShippedSet{true};  // for RefusalAt, on any thread

    // High quality. mAligned follows mHrtf at SampleRate().
    std::unique_ptr<SpatialRenderer1> mRenderer;
    AlignedPair mAligned;
    double mAlignedRate = 0.0;
    bool mHighQuality = true;
    bool mDiffuseEq = true;

    // The four convolvers transform each mono block once, here.
    std::unique_ptr<BlockSpectrumCache1> mBlockSpectra;

    // Per-block working buffers, sized by PrepareProcessing so that
    // processing allocates nothing.
    ChannelList mIns;
    ChannelList mSideIns;
    ChannelList mOuts;
    ChannelList mSpareChannels;  // channels the lists above do not use now
    SampleBuf mMono;
    SampleBuf mResponses[2];  // per ear
    SampleBuf mMix;           // the interpolated grid response
    SampleBuf mEarBlocks[2];  // short-block path: the next block's output per ear, before gain
    // A response asked for before a crossfade call, built only should the
    // next block's response fail to build: otherwise that one replaces it.
    struct DeferredResponse
    {
        bool pending = false;
        double elevation = 0.0, azimuth = 0.0, delay = 0.0;
    };
    DeferredResponse mDeferred[2];  // per ear
    ResponseResampler1 mResampler;
    bool mShortBlocks = false;         // the path PrepareProcessing chose
    bool mHeardLastBlock = false;      // the last block was played, not silent
    int mWarmUpLength = kBlockLength;  // the pairs' warm-up reference, samples
    int mPreparedEars = 0;             // ears whose next block has its response handed in
    int mConvolvedEars = 0;            // short-block path: ears whose next block is in mEarBlocks
    bool mHaveLastBlock = false;       // short-block path: mMono holds the last completed block
    int mRunsIntoBlock = 0;            // short-block path: runs of the block being gathered so far
    int mStageOffset = 0;              // short-block path: which runs convolve, per instance
};
