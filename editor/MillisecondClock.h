#pragma once

#include <cstdint>

// Wall-clock time in milliseconds (whole seconds * 1000 plus the truncated
// sub-second part). Used for double-click timing and the logo animation.
uint64_t MillisecondClock();

// Replaces the clock, for tests; null restores the wall clock. Any thread.
using MillisecondClockSource = uint64_t (*)();
void SetMillisecondClockSource(MillisecondClockSource source);
