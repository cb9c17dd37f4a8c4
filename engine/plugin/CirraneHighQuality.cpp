// High quality: the time-aligned renderer on the set's aligned responses.
#include <algorithm>
#include <mutex>
#include <utility>

#include "engine/buffers/ChannelRouting.h"
#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/SharedAlignedHrtf.h"
#include "engine/plugin/Cirrane.h"
#include "engine/plugin/HeadModel.h"
#include "engine/render/SpatialRenderer1.h"

Cirrane::AlignedPair Cirrane::AcquireAligned(const std::shared_ptr<const HRTF>& set, double rate)
{
    return {AcquireAlignedHrtf(set, rate, false), AcquireAlignedHrtf(set, rate, true)};
}

int Cirrane::AlignedLength(const AlignedPair& aligned)
{
    int length = 0;
    for (const auto& set : {aligned.plain, aligned.equalised})
        if (set)
            length = std::max(length, set->Length());
    return length;
}

void Cirrane::UseAligned(AlignedPair aligned)
{
    mAligned = std::move(aligned);
    mAlignedRate = SampleRate();
}

void Cirrane::SelectAlignedSource()
{
    std::lock_guard lock(Mutex());
    mRenderer->SetSource(mDiffuseEq ? mAligned.equalised.get() : mAligned.plain.get());
}

void Cirrane::ProcessHighQuality(double** outputs, int nFrames, bool stopping)
{
    const int ears = std::min(2, static_cast<int>(mOuts.size()));
    if (mIns.size() == 2)
        DownmixToMono(mMono, mIns[0], mIns[1]);
    else
        mMono.CopyFrom(mIns[0]);
    // On the input: a gain change is heard with the input it came with, as
    // the output is time-aligned with the input.
    ApplyGain();

    // The renderer takes the direction in force at each of its blocks' starts.
    StepDirection();
    const EarDelays delays = ComputeEarDelays(mSmoothedAzimuth, mSmoothedElevation, mSmoothedWidth);
    SpatialTarget1 target;
    target.elevation = mSmoothedElevation;
    target.azimuth = delays.dataAzimuth;
    target.interaural[0] = delays.t0 - delays.centre;
    target.interaural[1] = delays.t1 - delays.centre;

    double* earOutputs[2] = {nullptr, nullptr};
    for (int ear = 0; ear < ears; ++ear)
    {
        SampleBuf& out = mOuts[static_cast<size_t>(ear)];
        earOutputs[ear] = out.Size() == nFrames ? out.Data() : nullptr;
    }
    mRenderer->Process(mMono.Size() == nFrames ? mMono.Data() : nullptr, earOutputs, ears, nFrames, target);
    FinishBlock(outputs, nFrames, stopping);
}

void Cirrane::ApplyGain()
{
    // The responses carry the rendering's level; only the user's gain is left.
    double* mono = mMono.Data();
    for (int i = 0; i < mMono.Size(); ++i)
    {
        mGainSmoother->Step();
        mSmoothedGain = mGainSmoother->Value();
        mono[i] *= mSmoothedGain;
    }
}
