#pragma once

#include "editor/IColor.h"

#include <cstring>

class KitCachedFont;

// A text style, copied by value.
struct IText
{
    enum Style
    {
        kStyleNormal = 0,
        kStyleBold = 1,
        kStyleItalic = 2
    };
    enum Align
    {
        kAlignNear = 0,
        kAlignCenter = 1,
        kAlignFar = 2
    };
    enum Quality
    {
        kQualityDefault = 0,
        kQualityNonAntiAliased = 1,
        kQualityAntiAliased = 2,
        kQualityClearType = 3
    };

    char mFont[32] = "Monaco";  // face name
    int mSize = 10;             // pixel height
    IColor mColor{255, 0, 0, 0};
    IColor mEntryBackground{255, 255, 255, 255};  // text field while typing a value
    IColor mEntryForeground{255, 0, 0, 0};
    int mStyle = kStyleNormal;
    int mAlign = kAlignCenter;
    int mOrientation = 0;  // degrees
    int mQuality = kQualityDefault;
    KitCachedFont* mCachedFont = nullptr;  // filled on first use; owned by the font cache

    IText() = default;
    IText(const char* face, int size, int style, IColor color, int align)
        : mSize(size), mColor(color), mStyle(style), mAlign(align)
    {
        SetFace(face);
    }

    void SetFace(const char* face)
    {
        std::strncpy(mFont, face, sizeof(mFont) - 1);
        mFont[sizeof(mFont) - 1] = '\0';
    }
};
