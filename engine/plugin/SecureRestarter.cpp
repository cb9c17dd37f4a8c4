/*
 * Shapes block edges in place, with a one-shot fade-in that Arm requests and Apply uses up, and a
 * stateless fade-out.
 */
#include "engine/plugin/SecureRestarter.h"

#include <cmath>

void SecureRestarter::Apply(ChannelList& channels)
{
    // An empty list returns before disarming, so the fade-in waits for a block that has channels.
    if (channels.empty())
        return;
    if (mArmed)
    {
        const int n = channels[0].Size();
        if (n != mWindowLength)
        {
            HannWindow(n, mWindow);
            mWindowLength = n;
        }
        for (SampleBuf& channel : channels)
        {
            if (channel.Size() != n)
                continue;
            for (int i = 0; i < n / 2; ++i)
                channel[i] *= mWindow[i];
        }
    }
    mArmed = false;
}

void SecureRestarter::FadeOut(ChannelList& channels)
{
    constexpr double kPi = 3.141592653589793;
    for (SampleBuf& channel : channels)
    {
        const int n = channel.Size();
        // Using i + 1 makes the last factor exactly 0: for n = 4 they are about 0.85, 0.5, 0.15
        // and 0.
        for (int i = 0; i < n; ++i)
            channel[i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / n));
    }
}
