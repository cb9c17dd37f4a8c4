#pragma once

// What the plug-in tells its host, for a host adapter that wraps an instance
// made by a factory instead of deriving from it: it installs one with
// IEffectBase::SetHostSink, and the base's host operations reach it.
// Threads as the operations say: gestures on the editor thread, pushes after a
// state restore on the host's thread, without the base's mutex unless noted.
class IHostSink
{
public:
    virtual ~IHostSink() = default;
    virtual void BeginHostEdit(int index) = 0;
    // Called with the base's mutex held (from SetParameterFromGUI).
    virtual void SendHostEdit(int index, double normalized) = 0;
    virtual void EndHostEdit(int index) = 0;
    virtual void InformHostOfParamChange(int index, double normalized) = 0;
    virtual void ResizeEditor(int width, int height) = 0;
};
