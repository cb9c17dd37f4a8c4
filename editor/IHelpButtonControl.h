#pragma once

#include "editor/IBitmapControl.h"

#include <string>

// A picture that opens the user manual when pressed.
class IHelpButtonControl : public IBitmapControl
{
public:
    IHelpButtonControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip, std::string manualPath,
                       const IChannelBlend& blend = IChannelBlend());

    void OnMouseDown(int x, int y, const IMouseKeys& keys) override;
    const std::string& ManualPath() const { return mManualPath; }

private:
    std::string mManualPath;
};
