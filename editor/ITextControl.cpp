/*
 * Draws a string in a given style, bound to no parameter (index -1).
 */
#include "editor/ITextControl.h"

#include "editor/IGraphics.h"

ITextControl::ITextControl(IEditorParams* plug, const IRECT& rect, const IText& style, const std::string& text)
    : IControl(plug, rect, -1, IChannelBlend(IChannelBlend::kBlendAlpha, 1.0f)), mString(text)
{
    mText = style;
}

bool ITextControl::Draw(IGraphics& graphics)
{
    if (mString.empty())
        return true;
    // RenderText takes the rectangle by non-const reference; the copy keeps mRect unchanged.
    IRECT rect = mRect;
    return graphics.RenderText(mText, mString.c_str(), rect, false);
}
