/*
 * Declares a control that keeps its own copy of a string, which derived classes can replace.
 */
#pragma once

#include "editor/IControl.h"

#include <string>

// A fixed text.
class ITextControl : public IControl
{
public:
    ITextControl(IEditorParams* plug, const IRECT& rect, const IText& style, const std::string& text);

    bool Draw(IGraphics& graphics) override;
    const std::string& String() const { return mString; }
    // Stores the text without marking the control dirty.
    void SetString(const std::string& text) { mString = text; }

protected:
    std::string mString;
};
