/*
 * Turns mouse drags and wheel turns into relative steps of the control's value, marking the
 * control dirty after each.
 */
#include "editor/IKnobControl.h"

#include <cstdlib>

IKnobControl::IKnobControl(IEditorParams* plug, const IRECT& rect, int paramIdx, int direction, double gearing,
                           const IChannelBlend& blend)
    : IControl(plug, rect, paramIdx, blend), mDirection(direction), mGearing(gearing)
{
}

void IKnobControl::OnMouseDrag(int, int, int dX, int dY, const IMouseKeys& keys)
{
    double g = mGearing;
    // The tenfold divisor makes a drag finer: on a control 40 pixels high with direction 0 and
    // gearing 4, dY = -10 adds -10 / -40 / 4 = 0.0625, or 0.00625 with C or S held.
    if (keys.C || keys.S)
        g *= 10.0;
    // Moving up or right increases the value.
    if (mDirection == 0)
        AddToValue(static_cast<double>(dY) / static_cast<double>(mRect.T - mRect.B) / g);
    else if (std::abs(dX) > std::abs(dY))
        AddToValue(static_cast<double>(dX) / static_cast<double>(mRect.R - mRect.L) / g);
    else
        AddToValue(static_cast<double>(dY) / static_cast<double>(mRect.L - mRect.R) / g);
    MarkDirty(true);
}

void IKnobControl::OnMouseWheel(int, int, const IMouseKeys& keys, double delta)
{
    AddToValue((keys.C || keys.S) ? delta * 0.001 : delta * 0.01);
    MarkDirty(true);
}
