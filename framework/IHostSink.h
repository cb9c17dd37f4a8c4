#pragma once

// The host's side of the base's host-facing operations, for an adapter that
// wraps an instance made by a factory instead of deriving from it. Installed
// with IEffectDriver::SetHostSink (or IEffectBase::SetHostSink); every default
// does nothing.
class IHostSink
{
public:
    virtual ~IHostSink() = default;
    // A user gesture on a parameter begins / moves / ends (the editor's thread,
    // SendEdit with the base's mutex held).
    virtual void BeginEdit(int index);
    virtual void SendEdit(int index, double normalized);
    virtual void EndEdit(int index);
    // A value the host did not originate (after a state restore); without the mutex.
    virtual void InformParamChange(int index, double normalized);
    // The latency to report, in frames: PrepareProcessing's thread (main thread).
    virtual void LatencyChanged(int frames);
    // The editor asks for a new size.
    virtual void ResizeEditor(int width, int height);
    // One line for the host's log (a refused or missing data file). Any thread
    // but the audio thread.
    virtual void Log(const char* line);
};
