#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <initializer_list>

// A user's pointer and keyboard on an X server, sent with XTest over the
// test's own connection d. Positions are on the root window. Each call ends
// with XSync: the server has taken the events in when it returns (the
// window they reach may still have to read them).

void FakeMotion(Display* d, int x, int y);
void FakeButton(Display* d, unsigned button, bool press);
// Moves to (x, y), then presses and releases button 1 times times.
void FakeClick(Display* d, int x, int y, int times = 1);
// Presses button 1 at (fromX, fromY), moves to (toX, toY) in steps equal
// steps, and releases it there; between runs after the press and after each step.
void FakeDrag(Display* d, int fromX, int fromY, int toX, int toY, int steps,
              const std::function<void()>& between = nullptr);
// Presses and releases each key in turn.
void FakeKeys(Display* d, std::initializer_list<KeySym> keys);
