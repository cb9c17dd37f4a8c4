/*
 * Flips y between the two coordinate systems by subtracting from the editor height.
 */
#include "editor/mac/CocoaGeometry.h"

CocoaViewRect EditorRectToView(const IRECT& r, int editorHeight)
{
    CocoaViewRect v;
    v.x = r.L;
    // With height 100, T = 10 and B = 20 give y = 79 and h = 11.
    v.y = editorHeight - r.B - 1;
    v.w = r.R - r.L + 1;
    v.h = r.B - r.T + 1;
    return v;
}

IRECT ViewRectToEditor(const CocoaViewRect& r, int editorHeight)
{
    const int x = static_cast<int>(r.x);
    const int y = static_cast<int>(r.y);
    const int w = static_cast<int>(r.w);
    const int h = static_cast<int>(r.h);
    // Not an exact inverse of EditorRectToView: y = 79, h = 11 returns T = 10 but B = 21, keeping
    // the added pixel.
    return IRECT(x, editorHeight - y - h, x + w, editorHeight - y);
}

CocoaEditorPoint ViewPointToEditor(double px, double py, int editorHeight)
{
    CocoaEditorPoint p;
    p.x = static_cast<int>(px) - 2;
    p.y = editorHeight - static_cast<int>(py) - 3;
    return p;
}

double CocoaWheelDelta(bool precise, double scrollingDeltaY, double deltaY)
{
    return precise ? scrollingDeltaY / 10.0 : deltaY;
}
