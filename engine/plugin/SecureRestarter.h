#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/buffers/ChannelList.h"

// Fades in the first kFadeFrames frames after a processing restart with the
// rising half of a Hann window, over as many calls as those frames span, so
// that the fade is the same whatever the host's call lengths; FadeOut fades
// the block in which playback stops. Audio thread, except the constructor.
class SecureRestarter
{
public:
    // Frames the fade-in lasts: 5.8 ms at 44.1 kHz, 2.7 ms at 96 kHz.
    static constexpr int kFadeFrames = 256;

    // Main thread, allocates the window; starts armed.
    SecureRestarter();
    virtual ~SecureRestarter() = default;

    // The next kFadeFrames frames given to Apply fade in from 0.
    void Arm() { mFaded = 0; }
    // Part of the fade is still to come.
    bool Armed() const { return mFaded < kFadeFrames; }
    // Multiplies the channels' frames that fall inside the fade by its window
    // and moves the fade on by the call's length; a channel of another length
    // than the first is left as it is.
    void Apply(ChannelList& channels);
    // Multiplies each channel of n samples by the falling half of a Hann
    // window over the whole block, ending at 0 with its last sample.
    static void FadeOut(ChannelList& channels);

private:
    int mFaded = 0;     // frames of the fade applied since Arm
    SampleBuf mWindow;  // a Hann window of 2 * kFadeFrames; the fade is its first half
};
