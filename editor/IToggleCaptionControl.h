#pragma once

#include "editor/ICaptionControl.h"
#include "editor/IStripBitmap.h"

#include <string>

// A parameter of a few named values (a switch, a short choice) as a small
// label over a value field: the label, the field's backdrop and, on it, the
// current value's text ("High", "On"). A click anywhere on it steps to the
// next value, after the last back to the first; a right click offers the
// values in a menu and an option click restores the default, as on the other
// controls. A double click is two steps, each its own gesture. Editor thread,
// but SetValueFromParameter (any thread, as on every control).
class IToggleCaptionControl : public ICaptionControl
{
public:
    static constexpr int kLabelHeight = 16;  // the label's line above the field, pixels

    // Rectangle (x, y, x + field width, y + kLabelHeight + field height).
    IToggleCaptionControl(IEditorParams* plug, int x, int y, int paramIdx, const std::string& label,
                          const IText& labelStyle, const IStripBitmap& field, const IText& valueStyle);

    bool Draw(IGraphics& graphics) override;
    void OnMouseDown(int x, int y, const IMouseKeys& keys) override;
    bool OnMouseDblClick(int x, int y, const IMouseKeys& keys) override;

    const std::string& Label() const { return mLabel; }
    const IText& LabelStyle() const { return mLabelStyle; }
    const IRECT& FieldRect() const { return mFieldRect; }
    const IStripBitmap& Field() const { return mField; }

private:
    // To the value after the one shown, pushed to the parameter.
    void Step();

    std::string mLabel;
    IText mLabelStyle;
    IStripBitmap mField;
    IRECT mFieldRect;
};
