/*
 * Answers whether a redraw poll is due and moves the schedule on when it is.
 */
#include "editor/x11/X11RedrawPacer.h"

bool X11RedrawPacer::Due(uint64_t nowUs)
{
    if (!mStarted || nowUs >= mNextUs + mPeriodUs)
    {
        mStarted = true;
        mNextUs = nowUs + mPeriodUs;
        return true;
    }
    if (nowUs < mNextUs)
        return false;
    // Steps from the due time, not from nowUs, so lateness doesn't add up: due at 80000 and called
    // at 90000 with a 40000 period, the next is 120000.
    mNextUs += mPeriodUs;
    return true;
}
