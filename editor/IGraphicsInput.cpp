// The half of the editor core that routes mouse and key input to the controls
// and turns typed or chosen values into parameter changes. Editor thread only;
// nothing here takes the editor lock.
#include "editor/IControl.h"
#include "editor/IGraphics.h"
#include "editor/IHostViewContainer.h"
#include "editor/IMouseKeys.h"
#include "editor/IPopupMenu.h"
#include "framework/IEditorParams.h"
#include "framework/IParam.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <string>

namespace
{
// The leading number of text as strtod reads it in the "C" locale, whatever
// the user's locale says about decimal separators. False when text does not
// start with a number.
bool ReadNumberClassic(const char* text, double& value)
{
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    value = strtod_l(text, &end, classic);
    return end != text;
}

// The value may be changing on a host thread: the face reads it safely.
void FormatPlainValue(IEditorParams* plug, int index, char* out, bool useDisplayTexts)
{
    if (plug)
        plug->Format(index, out, useDisplayTexts);
    else
        out[0] = '\0';
}
}  // namespace

int IGraphics::ControlIndexAt(int x, int y)
{
    if (mCaptureIndex >= 0)
        return mCaptureIndex;
    for (int i = ControlCount() - 1; i >= 0; --i)
    {
        IControl* control = mControls[static_cast<size_t>(i)].get();
        if (!control->IsMouseTransparent() && control->HitTest(x, y))
            return i;
    }
    return -1;
}

void IGraphics::ReleaseMouseCapture()
{
    mCaptureIndex = -1;
    mLastMouseX = -1;
    mLastMouseY = -1;
}

void IGraphics::OnMouseDown(int x, int y, const IMouseKeys& keys)
{
    ReleaseMouseCapture();
    const int i = ControlIndexAt(x, y);
    if (i < 0)
        return;
    mCaptureIndex = i;
    mLastMouseX = x;
    mLastMouseY = y;
    IControl* control = mControls[static_cast<size_t>(i)].get();
    const int p = control->ParamIdx();
    if (mHostViewContainer && p >= 0)
    {
        char id[16];
        std::snprintf(id, sizeof(id), "%i", p + 1);
        uint32_t modifiers = 0;
        if (keys.S)
            modifiers += IHostViewContainer::kShift;
        if (keys.C)
            modifiers += IHostViewContainer::kControl;
        if (keys.A)
            modifiers += IHostViewContainer::kOption;
        if (keys.R)
            modifiers += IHostViewContainer::kCommand + IHostViewContainer::kRightButton;
        // The host handled it; the control stays captured until the release.
        if (mHostViewContainer->HandleParameterMouseDown(id, modifiers) == 0)
            return;
    }
    if (p >= 0 && mPlug)
        mPlug->BeginEdit(p);
    control->OnMouseDown(x, y, keys);
}

void IGraphics::OnMouseUp(int x, int y, const IMouseKeys& keys)
{
    const int i = ControlIndexAt(x, y);
    ReleaseMouseCapture();
    if (i < 0)
        return;
    IControl* control = mControls[static_cast<size_t>(i)].get();
    control->OnMouseUp(x, y, keys);
    if (control->ParamIdx() >= 0 && mPlug)
        mPlug->EndEdit(control->ParamIdx());
}

void IGraphics::OnMouseDrag(int x, int y, const IMouseKeys& keys)
{
    if (mCaptureIndex < 0 || (x == mLastMouseX && y == mLastMouseY))
        return;
    const int dX = x - mLastMouseX;
    const int dY = y - mLastMouseY;
    mLastMouseX = x;
    mLastMouseY = y;
    mControls[static_cast<size_t>(mCaptureIndex)]->OnMouseDrag(x, y, dX, dY, keys);
}

void IGraphics::OnMouseDblClick(int x, int y, const IMouseKeys& keys)
{
    ReleaseMouseCapture();
    const int i = ControlIndexAt(x, y);
    if (i >= 0)
        mControls[static_cast<size_t>(i)]->OnMouseDblClick(x, y, keys);
}

void IGraphics::OnMouseWheel(int x, int y, const IMouseKeys& keys, double delta)
{
    const int i = ControlIndexAt(x, y);
    if (i >= 0)
        mControls[static_cast<size_t>(i)]->OnMouseWheel(x, y, keys, delta);
}

bool IGraphics::OnMouseOver(int, int, const IMouseKeys&)
{
    return false;
}

bool IGraphics::OnKeyDown(int x, int y, int key, const IMouseKeys& keys)
{
    const int i = ControlIndexAt(x, y);
    // The background at index 0 never takes keys.
    if (i > 0)
        return mControls[static_cast<size_t>(i)]->OnKeyDown(x, y, key, keys);
    return false;
}

void IGraphics::PromptValueEntry(IControl* control, const IParam* param, const IRECT* rect)
{
    if (!control || !param || !rect)
        return;
    const ParamKind kind = param->Kind();
    if (kind == ParamKind::kEnumerated || (kind == ParamKind::kBoolean && param->DisplayTextCount() > 0))
    {
        char current[IParam::kTextBufferSize] = {};
        FormatPlainValue(mPlug, control->ParamIdx(), current, true);
        IPopupMenu menu;
        for (int i = 0; i < param->DisplayTextCount(); ++i)
        {
            const std::string text = param->DisplayTextAt(i, nullptr);
            menu.AddItem(text, text == current ? IPopupMenuItem::kChecked : 0);
        }
        if (IPopupMenu* chosen = OpenPopupMenu(menu, *rect))
        {
            if (chosen->mChosenItemIndex >= 0)
                control->SetValueFromUser(param->ToNormalized(static_cast<double>(chosen->mChosenItemIndex)));
        }
        return;
    }
    char text[IParam::kTextBufferSize] = {};
    FormatPlainValue(mPlug, control->ParamIdx(), text, false);
    OpenTextEntry(control, control->Text(), *rect, text, param);
}

void IGraphics::ApplyEnteredText(IControl* control, const IParam* param, const char* text)
{
    if (!param || !control)
        return;
    const char* typed = text ? text : "";
    double v = 0.0;
    const ParamKind kind = param->Kind();
    if (kind == ParamKind::kBoolean || kind == ParamKind::kEnumerated)
    {
        int value = 0;
        if (param->ValueForDisplayText(typed, &value))
            v = value;
    }
    else
    {
        // A text that is no number ("", "-", ".", letters) would set 0, and
        // "nan", "inf" or an overflowing "1e999" a non-finite position: such a
        // text changes nothing.
        if (!ReadNumberClassic(typed, v) || !std::isfinite(v))
            return;
        if (param->NegateDisplay())
            v = -v;
    }
    control->SetValueFromUser(param->ToNormalized(v));
}
