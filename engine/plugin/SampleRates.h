#pragma once

#include <cstdio>
#include <string>

// The host rates the engine renders correctly, in Hz: above the highest the
// resampled response outgrows the largest transform, below the lowest the
// response is too short to place a direction.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;

constexpr bool IsSupportedSampleRate(double rate)
{
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

// Why an unsupported rate is refused, one line without the plug-in's name.
inline std::string UnsupportedRateReason(double rate)
{
    char reason[96];
    std::snprintf(reason, sizeof reason, "cannot run at %.10g Hz; it renders %d to %d Hz", rate, kLowestSampleRate,
                  kHighestSampleRate);
    return reason;
}
