#pragma once

#include "engine/buffers/BufferHelpers.h"

// Where the time-aligned renderer takes its responses from: one ear's impulse
// response for a direction, at the host rate and at its final level, with its
// onset at kAlignedOnsetSeconds and none of the sound's travel time in it (the
// renderer delays each ear itself). Built on the main thread, then read-only:
// the const operations may run on any thread, the audio thread included.
inline constexpr double kAlignedOnsetSeconds = 0.001;

class IResponseSource1
{
public:
    virtual ~IResponseSource1() = default;

    // Hz: the rate of every response.
    virtual double SampleRate() const = 0;
    // Samples in every response.
    virtual int Length() const = 0;
    // Audio thread; allocates nothing once out has room for Length(). The
    // response of ear (0 or 1) for data elevation E (-40 to 90 degrees, 90
    // overhead) and data azimuth A (0 to 360 degrees, the grid's convention:
    // 90 lies on ear 1's side), as HRTF::BuildResponse takes them. False when
    // the set has nothing around that direction; out is then unusable.
    virtual bool BuildResponse(SampleBuf& out, int ear, double E, double A) const = 0;
};
