#pragma once

// How a control's bitmaps are put on the back buffer.
struct IChannelBlend
{
    enum Method
    {
        kBlendAlpha = 0,
        kBlendCopy = 1
    };

    int mMethod = kBlendAlpha;  // copy ignores the bitmap's alpha; alpha composites with it
    float mWeight = 1.0f;       // opacity 0..1

    IChannelBlend() = default;
    IChannelBlend(int method, float weight = 1.0f) : mMethod(method), mWeight(weight) {}
};
