#pragma once

#include <algorithm>
#include <cstdint>

// Editor rectangle in pixels, origin top left, y down. L and T are inside,
// R and B outside. Only the all-zero rectangle counts as empty.
struct IRECT
{
    int32_t L = 0, T = 0, R = 0, B = 0;

    IRECT() = default;
    IRECT(int32_t l, int32_t t, int32_t r, int32_t b) : L(l), T(t), R(r), B(b) {}

    bool Empty() const { return L == 0 && T == 0 && R == 0 && B == 0; }
    int32_t W() const { return R - L; }
    int32_t H() const { return B - T; }

    bool Contains(int x, int y) const { return !Empty() && L <= x && x < R && T <= y && y < B; }

    // Touching with the right or bottom edge counts as meeting: a dirty area
    // ending where a control starts still redraws that control.
    bool Meets(const IRECT& o) const { return !Empty() && !o.Empty() && R >= o.L && L < o.R && B >= o.T && T < o.B; }

    IRECT Union(const IRECT& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return IRECT(std::min(L, o.L), std::min(T, o.T), std::max(R, o.R), std::max(B, o.B));
    }

    bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
};
