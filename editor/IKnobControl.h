#pragma once

#include "editor/IControl.h"

// A value changed by dragging and by the wheel.
class IKnobControl : public IControl
{
public:
    // direction 0: vertical drags; otherwise the dominant axis of each drag.
    // gearing: how many control extents of drag cover the whole range.
    IKnobControl(IEditorParams* plug, const IRECT& rect, int paramIdx, int direction, double gearing,
                 const IChannelBlend& blend = IChannelBlend());

    void OnMouseDrag(int x, int y, int dX, int dY, const IMouseKeys& keys) override;
    void OnMouseWheel(int x, int y, const IMouseKeys& keys, double delta) override;

    int Direction() const { return mDirection; }
    double Gearing() const { return mGearing; }

protected:
    int mDirection;
    double mGearing;
};
