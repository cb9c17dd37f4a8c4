#pragma once

// The host rates the engine renders correctly, in Hz: above the highest the
// resampled response outgrows the largest transform, below the lowest the
// response is too short to place a direction.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;

constexpr bool IsSupportedSampleRate(double rate)
{
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}
