// Host identification, transport queries, side-chain checks and bus labels of IEffectBase.
#include "framework/IEffectBase.h"

#include <algorithm>
#include <cstring>

// Keeps the looked-up host kind and the version as given; MarkDuplicateSideChains later branches
// on the kind.
void IEffectBase::SetHost(const char* name, int version)
{
    mHost = LookupHostKind(name);
    mHostVersion = version;
}

bool IEffectBase::FillTimeInfo(TransportInfo& info)
{
    return mTransportSource != nullptr ? mTransportSource->FillTransport(info) : true;
}

void IEffectBase::CheckTransportStart()
{
    TransportInfo info;
    // The result is ignored: with no transport source, info keeps its presets and those decide.
    FillTimeInfo(info);
    // Only the change from stopped to playing restarts: playing read as false, true, true over
    // three calls restarts once, on the second. Storing the flag below on every call lets a later
    // stop arm it again.
    if (!mTransportWasPlaying && info.playing)
        RestartProcessing();
    mTransportWasPlaying = info.playing;
}

bool IEffectBase::TransportPlaying()
{
    TransportInfo info;
    FillTimeInfo(info);
    return info.playing;
}

void IEffectBase::MarkDuplicateSideChains(int frames)
{
    if (mHost != HostKind::kLogic)
        return;
    // This host feeds a side-chain input it has no signal for with a copy of the
    // main input; such a copy must not count as a side chain.
    const int sideChains = mSideChainInputs;
    // Side-chain inputs sit at the end of the list: 4 inputs with 2 side chains give d = 2, so the
    // pairs compared are 0 with 2 and 1 with 3.
    const int d = mNumInputs - sideChains;
    const size_t bytes = sizeof(double) * static_cast<size_t>(FramesInScratch(frames));
    auto repeats = [&](int mainIndex, int sideIndex) {
        const double* a = mInputSlots[static_cast<size_t>(mainIndex)];
        const double* b = mInputSlots[static_cast<size_t>(sideIndex)];
        if (!a || !b)
            return false;
        // A bitwise comparison over the frames that fit the scratch, so 0.0 and -0.0 count as
        // different. When either slot is null the flag keeps its earlier value.
        mInputChannels[static_cast<size_t>(sideIndex)].duplicate = std::memcmp(a, b, bytes) == 0;
        return true;
    };
    if (d < 1 || sideChains < 1 || !repeats(0, d))
        return;
    if (d < 2 || sideChains < 2 || d + 1 >= mNumInputs)
        return;
    repeats(1, d + 1);
}

void IEffectBase::LabelChannels()
{
    if (mApi == ApiKind::kVst2)
        return;
    // Grows the list only as far as the bus needs, so a side chain without a main input still
    // lands at index 1, with an empty label before it.
    auto label = [](std::vector<std::string>& labels, size_t bus, const char* text) {
        if (labels.size() <= bus)
            labels.resize(bus + 1);
        labels[bus] = text;
    };
    if (mNumInputs - mSideChainInputs > 0)
        label(mInputBusLabels, 0, "main input");
    if (mSideChainInputs > 0)
        label(mInputBusLabels, 1, "sc input");
    if (mNumOutputs > 0)
        label(mOutputBusLabels, 0, "output");
}
