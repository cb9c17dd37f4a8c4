/*
 * Holds a control's value and carries it both ways between the editor and the bound parameter.
 * Changes made in the editor end in MarkDirty, which clamps the value and passes it to the
 * plug-in; changes from the parameter enter through SetValueFromParameter and are not sent back.
 * The value, default and redraw flags share one non-recursive mutex, so a method must not call
 * another that locks while holding it.
 */
#include "editor/IControl.h"

#include "editor/IGraphics.h"
#include "editor/MillisecondClock.h"
#include "framework/IEditorParams.h"
#include "framework/IParam.h"

#include <cmath>

IControl::IControl(IEditorParams* plug, const IRECT& rect, int paramIdx, const IChannelBlend& blend)
    : mPlug(plug), mRect(rect), mParamIdx(paramIdx), mBlend(blend)
{
}

IControl::~IControl() = default;

double IControl::Value() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

double IControl::DefaultValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mDefaultValue;
}

void IControl::SetValue(double value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    mValue = value;
}

void IControl::AddToValue(double delta)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    mValue += delta;
}

void IControl::OnMouseDown(int, int, const IMouseKeys& keys)
{
    mLastClickTime = MillisecondClock();
    if (keys.A)
    {
        const double def = DefaultValue();
        // A negative default means that no parameter value has arrived yet, so there is nothing to
        // restore.
        if (def >= 0.0)
        {
            SetValue(def);
            MarkDirty(true);
        }
    }
    if (keys.R)
        PromptForValue();
}

void IControl::OnMouseUp(int, int, const IMouseKeys&) {}

void IControl::OnMouseDrag(int, int, int, int, const IMouseKeys&) {}

bool IControl::OnMouseDblClick(int x, int y, const IMouseKeys& keys)
{
    const uint64_t now = MillisecondClock();
    const uint64_t elapsed = now - mLastClickTime;
    mLastClickTime = now;
    // Up to 250 ms after the last press this is a double click and restores the default; after 300
    // ms, say, it is handled as a new press.
    if (elapsed > 250)
    {
        OnMouseDown(x, y, keys);
        return false;
    }
    const double def = DefaultValue();
    if (def >= 0.0)
    {
        SetValue(def);
        MarkDirty(true);
    }
    return true;
}

void IControl::OnMouseWheel(int, int, const IMouseKeys&, double) {}

bool IControl::OnKeyDown(int, int, int, const IMouseKeys&)
{
    return false;
}

void IControl::SetValueFromParameter(double value)
{
    if (!std::isfinite(value))
        return;
    std::lock_guard<std::mutex> lock(mValueMutex);
    if (mDefaultValue < 0.0)
    {
        mValue = mDefaultValue = value;
        return;
    }
    // An equal value is dropped, so an echo of the value just sent by MarkDirty causes no further
    // redraw.
    if (value != mValue)
    {
        mValue = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
        mDirty = true;
        mRedrawPending = true;
    }
}

void IControl::SetValueFromUser(double value)
{
    if (!std::isfinite(value))
        return;
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (value == mValue)
            return;
        mValue = value;
    }
    // MarkDirty locks the mutex itself, so the block above must have released it.
    MarkDirty(true);
    std::lock_guard<std::mutex> lock(mValueMutex);
    mRedrawPending = true;
}

void IControl::SetMouseTransparent(bool transparent)
{
    mMouseTransparent = transparent;
}

bool IControl::HitTest(int x, int y)
{
    return mRect.Contains(x, y);
}

void IControl::MarkDirty(bool push)
{
    double value;
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        mValue = mValue < 0.0 ? 0.0 : (mValue > 1.0 ? 1.0 : mValue);
        mDirty = true;
        value = mValue;
    }
    // Outside the value lock: the plug-in may answer with UpdateParameterDisplay
    // (when rounding moved the value), which comes back here through SetValueFromParameter.
    if (push && mParamIdx >= 0 && mPlug)
        mPlug->SetFromEditor(mParamIdx, value);
}

void IControl::MarkClean()
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    // A pending redraw survives one cleaning: the control stays dirty for one more draw, so a
    // value arriving between Draw and this call is not lost.
    mDirty = mRedrawPending;
    mRedrawPending = false;
}

bool IControl::NeedsRedraw()
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mDirty;
}

void IControl::PromptForValue()
{
    if (mParamIdx < 0 || mPromptDisabled || !mPlug || !mGraphics)
        return;
    const IParam* param = mPlug->Describe(mParamIdx);
    if (!param)
        return;
    IRECT rect = mRect;
    // A parameter without display texts gets a 90 by 16 box about the middle: a control from 100
    // to 160 gives 85 to 175 across.
    if (param->DisplayTextCount() == 0)
    {
        const int cx = static_cast<int>((mRect.L + mRect.R) * 0.5f);
        const int cy = static_cast<int>((mRect.T + mRect.B) * 0.5f);
        rect = IRECT(cx - 45, cy - 8, cx + 45, cy + 8);
    }
    mGraphics->PromptValueEntry(this, param, &rect);
    std::lock_guard<std::mutex> lock(mValueMutex);
    mRedrawPending = true;
}
