#pragma once

#include <functional>
#include <string>

#include "tests/host/aax/AaxTestHost.h"

// Small helpers shared by the AAX host tests (their signals: tests/support/Signals.h).

// The normalised position the plug-in gives a plain value typed as text.
inline double Normalized(AaxInstance& instance, const char* id, double plain)
{
    HostString text;
    text.Set(std::to_string(plain).c_str());
    double normalized = -1.0;
    instance.Effect().GetParameterValueFromString(id, &normalized, text);
    return normalized;
}

inline std::function<int()> Fixed(int frames)
{
    return [frames] { return frames; };
}
