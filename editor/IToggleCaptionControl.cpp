#include "editor/IToggleCaptionControl.h"

#include "editor/IGraphics.h"
#include "framework/IEditorParams.h"
#include "framework/IParam.h"

IToggleCaptionControl::IToggleCaptionControl(IEditorParams* plug, int x, int y, int paramIdx, const std::string& label,
                                             const IText& labelStyle, const IStripBitmap& field,
                                             const IText& valueStyle)
    : ICaptionControl(plug, IRECT(x, y, x + field.W, y + kLabelHeight + field.H), paramIdx, valueStyle, false),
      mLabel(label),
      mLabelStyle(labelStyle),
      mField(field),
      mFieldRect(x, y + kLabelHeight, x + field.W, y + kLabelHeight + field.H)
{
    SetPromptDisabled(false);
}

bool IToggleCaptionControl::Draw(IGraphics& graphics)
{
    IRECT label(mRect.L, mRect.T, mRect.R, mFieldRect.T);
    graphics.RenderText(mLabelStyle, mLabel.c_str(), label, false);
    graphics.DrawBitmapRegion(mField, mFieldRect, 0, 0, &mBlend);
    mString = CaptionText();
    IRECT value = mFieldRect;
    return graphics.RenderText(mText, mString.c_str(), value, false);
}

void IToggleCaptionControl::Step()
{
    const IParam* param = mPlug ? mPlug->Describe(mParamIdx) : nullptr;
    if (!param)
        return;
    // The shown position as the whole value it stands for.
    const double shown = param->ValueFromNormalized(Value());
    const double next = shown + 1.0 > param->Max() ? param->Min() : shown + 1.0;
    SetValue(param->ToNormalized(next));
    MarkDirty(true);
}

void IToggleCaptionControl::OnMouseDown(int x, int y, const IMouseKeys& keys)
{
    // The control's: a right click opens the menu of values, an option click
    // restores the default. Not the caption's, whose left click opens the menu.
    IControl::OnMouseDown(x, y, keys);  // NOLINT(bugprone-parent-virtual-call)
    if (keys.L && !keys.R && !keys.A)
        Step();
}

bool IToggleCaptionControl::OnMouseDblClick(int x, int y, const IMouseKeys& keys)
{
    // The window layers report the second press of a quick pair here, without
    // the start of a gesture that a press gets; the release that follows ends one.
    if (mPlug && mParamIdx >= 0)
        mPlug->BeginEdit(mParamIdx);
    OnMouseDown(x, y, keys);
    return true;
}
