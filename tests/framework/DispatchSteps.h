#pragma once

#include <string>

#include "framework/IEffectBase.h"
#include "framework/StateBuffer.h"

// The base's settings and dispatch steps one at a time, as the driver calls
// them, for tests of each step's own rules. Hosts, tools and the other tests
// go through IEffectDriver.
class DispatchSteps
{
public:
    explicit DispatchSteps(IEffectBase& base) : mBase(base) {}

    void ChangeSampleRate(double rate) { mBase.ChangeSampleRate(rate); }
    void ChangeBlockSize(int n) { mBase.ChangeBlockSize(n); }
    void SetHost(const char* name, int version) { mBase.SetHost(name, version); }
    void SetTransportSource(ITransportSource* source) { mBase.SetTransportSource(source); }
    void ApplyHostChannelCounts(int inputs, int outputs, int sideChain)
    {
        mBase.ApplyHostChannelCounts(inputs, outputs, sideChain);
    }
    void MarkInputsConnected(int first, int count, bool connected)
    {
        mBase.MarkInputsConnected(first, count, connected);
    }
    void MarkOutputsConnected(int first, int count, bool connected)
    {
        mBase.MarkOutputsConnected(first, count, connected);
    }
    template <typename Sample>
    void BindInputs(int first, int count, const Sample* const* hostInputs, int frames)
    {
        mBase.BindInputs(first, count, hostInputs, frames);
    }
    template <typename Sample>
    void BindOutputs(int first, int count, Sample* const* hostOutputs)
    {
        mBase.BindOutputs(first, count, hostOutputs);
    }
    void SetBypassed(bool bypassed, bool crossfade) { mBase.SetBypassed(bypassed, crossfade); }
    void RunProcessBlock(int frames) { mBase.RunProcessBlock(frames); }
    void CreateBypassDelay() { mBase.CreateBypassDelay(); }
    // A host's change and a host's restore, for a plug-in no driver drives yet.
    bool SetParameter(int index, double plain)
    {
        return mBase.ChangeParameter(index, plain, false, ParamSource::kHost);
    }
    bool SetParameterNormalized(int index, double normalized)
    {
        return mBase.ChangeParameter(index, normalized, true, ParamSource::kHost);
    }
    std::string RestoreState(const StateBuffer& state) { return mBase.RestoreState(state); }

private:
    IEffectBase& mBase;
};
