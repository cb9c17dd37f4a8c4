/*
 * Sends pointer and key events through XTest and waits for the server to take them. FakeDrag is
 * built from FakeMotion and FakeButton, so each of its events is synced before between runs, while
 * clicks and keys are queued together and synced once at the end.
 */
#include "tests/support/XInput.h"

#include <X11/extensions/XTest.h>

void FakeMotion(Display* d, int x, int y)
{
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

void FakeButton(Display* d, unsigned button, bool press)
{
    XTestFakeButtonEvent(d, button, press ? True : False, CurrentTime);
    XSync(d, False);
}

void FakeClick(Display* d, int x, int y, int times)
{
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
    }
    XSync(d, False);
}

void FakeDrag(Display* d, int fromX, int fromY, int toX, int toY, int steps, const std::function<void()>& between)
{
    FakeMotion(d, fromX, fromY);
    FakeButton(d, 1, true);
    if (between)
        between();
    for (int step = 1; step <= steps; ++step)
    {
        // Multiplying before dividing makes the last step land exactly on the target: 10 pixels in
        // 3 steps go to 3, 6 and 10.
        FakeMotion(d, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
        if (between)
            between();
    }
    FakeButton(d, 1, false);
}

void FakeKeys(Display* d, std::initializer_list<KeySym> keys)
{
    for (KeySym k : keys)
    {
        // A keycode names a key without its modifiers, so a KeySym that needs Shift is sent as the
        // bare key.
        const KeyCode code = XKeysymToKeycode(d, k);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    XSync(d, False);
}
