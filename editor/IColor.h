/*
 * Carries a colour as four plain integers, opaque black by default, without clamping them.
 */
#pragma once

// Colour channels 0..255; A = 255 is opaque.
struct IColor
{
    int A = 255, R = 0, G = 0, B = 0;

    IColor() = default;
    IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
    bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
};
