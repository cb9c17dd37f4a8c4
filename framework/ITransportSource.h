#pragma once

struct TransportInfo;

// Supplies the host transport to a plug-in from outside its class tree: a host
// adapter that wraps an instance made by a factory installs one with
// IEffectBase::SetTransportSource. Audio thread, with the base's mutex held.
class ITransportSource
{
public:
    virtual ~ITransportSource() = default;
    // Fills what the host supplies, leaving the other fields as they are;
    // returns false when the host has nothing to say.
    virtual bool FillTransport(TransportInfo& info) = 0;
    // The driver has run `frames` frames at sampleRate: a source that keeps its
    // own position moves it on. Default: nothing.
    virtual void Advance(int frames, double sampleRate);
};
