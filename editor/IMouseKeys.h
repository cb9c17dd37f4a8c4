#pragma once

// Buttons and modifiers with a mouse or key event. R is also set for a left
// click with the command key held.
struct IMouseKeys
{
    bool L = false, R = false, S = false, C = false, A = false;
};
