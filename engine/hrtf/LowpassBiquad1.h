#pragma once

#include <cfloat>
#include <cmath>

// Second-order low-pass of the audio-EQ cookbook form, direct form I, with
// subnormal results flushed to 0. Owned by its user; one thread at a time.
// Tight loops should run a local copy, whose state then stays in registers.
class LowpassBiquad1
{
public:
    // cutoff: fraction of the Nyquist frequency (0 < cutoff < 1); q: quality factor.
    void Design(double cutoff, double q);
    void Reset() { mX1 = mX2 = mY1 = mY2 = 0.0; }

    double Process(double x)
    {
        // The most recent output enters last, which keeps the recursion's
        // chain of dependent operations short.
        double y = mB0 * x + mB1 * mX1 + mB2 * mX2 - mA2 * mY2 - mA1 * mY1;
        if (std::fabs(y) < DBL_MIN)
            y = 0.0;  // subnormal (or zero)
        mX2 = mX1;
        mX1 = x;
        mY2 = mY1;
        mY1 = y;
        return y;
    }

    // A silent filter fed zeros stays silent and puts out +0.0, so the runs of
    // zeros before the signal and after its decay are written without running
    // it: the result is the same, sample for sample, at a fraction of the cost.
    void ProcessInPlace(double* samples, int count)
    {
        LowpassBiquad1 local = *this;
        int last = count - 1;
        while (last >= 0 && samples[last] == 0.0)
            --last;
        int i = 0;
        if (local.IsSilent())
            for (; i <= last && samples[i] == 0.0; ++i)
                samples[i] = 0.0;
        for (; i <= last; ++i)
            samples[i] = local.Process(samples[i]);
        for (; i < count && !local.IsSilent(); ++i)
            samples[i] = local.Process(samples[i]);
        for (; i < count; ++i)
            samples[i] = 0.0;
        *this = local;
    }

    // Two independent filters over two buffers of one length, in one loop so
    // that their recursions overlap in the processor; each result is the one
    // ProcessInPlace gives.
    static void ProcessPairInPlace(LowpassBiquad1& first, double* a, LowpassBiquad1& second, double* b, int count)
    {
        LowpassBiquad1 fa = first, fb = second;
        int i = 0;
        if (fa.IsSilent() && fb.IsSilent())
            for (; i < count && a[i] == 0.0 && b[i] == 0.0; ++i)
                a[i] = b[i] = 0.0;
        for (; i < count; ++i)
        {
            a[i] = fa.Process(a[i]);
            b[i] = fb.Process(b[i]);
        }
        first = fa;
        second = fb;
    }

    bool IsSilent() const { return mX1 == 0.0 && mX2 == 0.0 && mY1 == 0.0 && mY2 == 0.0; }

private:
    double mB0 = 1.0;
    double mB1 = 0.0;
    double mB2 = 0.0;
    double mA1 = 0.0;
    double mA2 = 0.0;
    double mX1 = 0.0;
    double mX2 = 0.0;
    double mY1 = 0.0;
    double mY2 = 0.0;
};
