#pragma once

#include "editor/ITextControl.h"

// The bound parameter's current value as text, with value entry on a click.
class ICaptionControl : public ITextControl
{
public:
    ICaptionControl(IEditorParams* plug, const IRECT& rect, int paramIdx, const IText& style, bool showUnit);

    void OnMouseDown(int x, int y, const IMouseKeys& keys) override;
    bool OnMouseDblClick(int x, int y, const IMouseKeys& keys) override;
    bool Draw(IGraphics& graphics) override;

    // The text Draw shows: the formatted plain value, then a blank and the unit.
    std::string CaptionText() const;

private:
    bool mShowUnit;
};
