/*
 * Scales channel samples by the halves of a Hann window: the rising half is carried across calls
 * by a frame counter, the falling half computed over one block.
 */
#include "engine/plugin/SecureRestarter.h"

#include <algorithm>
#include <cmath>

SecureRestarter::SecureRestarter()
{
    HannWindow(2 * kFadeFrames, mWindow);
}

void SecureRestarter::Apply(ChannelList& channels)
{
    if (channels.empty() || !Armed())
        return;
    const int n = channels[0].Size();
    // With 200 frames already faded, a call of 100 scales its first 56.
    const int count = std::min(n, kFadeFrames - mFaded);
    const double* window = mWindow.Data() + mFaded;
    for (SampleBuf& channel : channels)
    {
        if (channel.Size() != n)
            continue;
        for (int i = 0; i < count; ++i)
            channel[i] *= window[i];
    }
    mFaded += count;
}

void SecureRestarter::FadeOut(ChannelList& channels)
{
    constexpr double kPi = 3.141592653589793;
    for (SampleBuf& channel : channels)
    {
        const int n = channel.Size();
        for (int i = 0; i < n; ++i)
            channel[i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / n));
    }
}
