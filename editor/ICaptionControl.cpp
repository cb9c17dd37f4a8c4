/*
 * Shows a parameter's value as text, formatted anew from the face at each draw and not from the
 * control's own stored value, and asks for a new value on a press or a double click.
 */
#include "editor/ICaptionControl.h"

#include "framework/IEditorParams.h"
#include "framework/IParam.h"

ICaptionControl::ICaptionControl(IEditorParams* plug, const IRECT& rect, int paramIdx, const IText& style,
                                 bool showUnit)
    : ITextControl(plug, rect, style, std::string()), mShowUnit(showUnit)
{
    // The ITextControl constructor is passed no index, so it is set here; value entry and
    // UpdateParameterDisplay go by it.
    mParamIdx = paramIdx;
}

std::string ICaptionControl::CaptionText() const
{
    if (!mPlug || !mPlug->Describe(mParamIdx))
        return std::string();
    char text[IParam::kTextBufferSize] = {};
    std::string unit;
    // The value may be changing on a host thread: the face reads it safely.
    mPlug->Format(mParamIdx, text, true, mShowUnit ? &unit : nullptr);
    std::string caption(text);
    if (mShowUnit)
        caption += " " + unit;
    return caption;
}

bool ICaptionControl::Draw(IGraphics& graphics)
{
    mString = CaptionText();
    return ITextControl::Draw(graphics);
}

void ICaptionControl::OnMouseDown(int x, int y, const IMouseKeys& keys)
{
    IControl::OnMouseDown(x, y, keys);
    if (keys.L || keys.R)
        PromptForValue();
}

bool ICaptionControl::OnMouseDblClick(int, int, const IMouseKeys&)
{
    PromptForValue();
    return true;
}
