#include "engine/plugin/SecureRestarter.h"

void SecureRestarter::Apply(ChannelList& channels)
{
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
