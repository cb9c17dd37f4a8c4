#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "tests/host/aax/AaxTestHost.h"

// Small helpers shared by the AAX host tests.
inline std::vector<std::vector<float>> Impulses(int channels, size_t length, size_t at)
{
    std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(length, 0.0f));
    for (auto& c : in)
        c[at] = 1.0f;
    return in;
}

// Index of the first sample above threshold in magnitude; the length when none is.
inline size_t FirstAbove(const std::vector<float>& x, float threshold = 1e-6f)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return i;
    return x.size();
}

inline float Peak(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::fmax(peak, std::fabs(v));
    return peak;
}

inline double MaxDiff(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::fmax(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    return worst;
}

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
