#pragma once

#include <cstdint>

// Paces the redraw polling at the frame rate by the clock, whatever rate the
// embedding calls at: each poll is due one period after the previous one was
// due, so idle calls at 30 or 60 Hz still give 25 polls a second; after a
// stall of more than a period the schedule restarts from now.
class X11RedrawPacer
{
public:
    explicit X11RedrawPacer(int frameRate) : mPeriodUs(1000000 / (frameRate > 0 ? frameRate : 25)) {}
    // True when a poll is due at nowUs (a steady clock in microseconds).
    bool Due(uint64_t nowUs);
    uint64_t PeriodUs() const { return mPeriodUs; }

private:
    uint64_t mPeriodUs;
    uint64_t mNextUs = 0;
    bool mStarted = false;
};
