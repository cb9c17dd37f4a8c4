#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/buffers/ChannelList.h"

// Fades in the first host block after a processing restart with the rising
// half of a Hann window spread over that block's first half; FadeOut fades
// the block in which playback stops. Audio thread.
class SecureRestarter
{
public:
    virtual ~SecureRestarter() = default;

    // Main thread, may allocate: room for the window of blocks up to maxFrames.
    void Reserve(int maxFrames) { mWindow.Reserve(maxFrames); }
    void Arm() { mArmed = true; }
    bool Armed() const { return mArmed; }
    void Apply(ChannelList& channels);
    // Multiplies each channel of n samples by the falling half of a Hann
    // window over the whole block, ending at 0 with its last sample.
    static void FadeOut(ChannelList& channels);

private:
    bool mArmed = true;
    int mWindowLength = -1;
    SampleBuf mWindow;  // cached window of mWindowLength samples
};
