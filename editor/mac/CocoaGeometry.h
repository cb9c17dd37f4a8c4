#pragma once

#include "editor/IRECT.h"

// Conversions between the editor's coordinates (origin top left, y down) and
// an unflipped Cocoa view's (origin bottom left, y up), for an editor
// editorHeight pixels high. Pure arithmetic, any thread.

struct CocoaViewRect
{
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
};

struct CocoaEditorPoint
{
    int x = 0, y = 0;
};

// One pixel larger than the editor rectangle each way, so a repaint covers
// the rectangle's right and bottom edges too.
CocoaViewRect EditorRectToView(const IRECT& r, int editorHeight);
// Each coordinate truncated toward zero.
IRECT ViewRectToEditor(const CocoaViewRect& r, int editorHeight);
// The 2 and 3 pixel offsets place the pointer's hot spot on the artwork.
CocoaEditorPoint ViewPointToEditor(double px, double py, int editorHeight);

// The wheel delta the core receives: trackpads (precise deltas) report about
// ten times the lines a wheel notch gives.
double CocoaWheelDelta(bool precise, double scrollingDeltaY, double deltaY);
