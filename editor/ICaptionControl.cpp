/*
 * Shows a parameter's current value by rebuilding the string on every draw before the text base
 * paints it; a left or right press or a double click asks for a new value.
 */
#include "editor/ICaptionControl.h"

#include "framework/IEffectBase.h"

#include <mutex>

ICaptionControl::ICaptionControl(IEffectBase* plug, const IRECT& rect, int paramIdx, const IText& style, bool showUnit)
    : ITextControl(plug, rect, style, std::string()), mShowUnit(showUnit)
{
    // The text base's constructor is given no parameter index, so the binding is made here.
    mParamIdx = paramIdx;
}

std::string ICaptionControl::CaptionText() const
{
    IParam* param = mPlug ? mPlug->ParamAt(mParamIdx) : nullptr;
    if (!param)
        return std::string();
    char text[IParam::kTextBufferSize] = {};
    std::string unit;
    {
        // The value may be changing on a host thread under the base's mutex.
        std::lock_guard<RecursiveMutex> lock(mPlug->Mutex());
        // Value and unit are read under one lock, and the caption is joined from local copies
        // after it is released.
        param->FormatValue(param->Value(), false, text, true);
        if (mShowUnit)
            unit = param->UnitText();
    }
    std::string caption(text);
    // An empty unit still leaves the trailing blank.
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
