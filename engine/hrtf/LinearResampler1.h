#pragma once

#include <vector>

#include "engine/hrtf/LowpassBiquad1.h"

// Resampling by linear interpolation with one biquad low-pass stage: on the
// input when the rate goes down, on the output when it goes up. The cut-off is
// 0.693 times half the lower rate. Value type; one thread at a time. The read
// positions are tabled: building the table (Prepare, or a call with new rates
// or lengths) allocates, calls that find it ready do not.
class LinearResampler1
{
public:
    // Hz; rates below 1 Hz count as 1 Hz.
    void SetRates(double inputRate, double outputRate);
    // Main thread, may allocate: the table for calls with these counts.
    void Prepare(int inputCount, int maxOutput);
    // Writes up to maxOutput samples read at input positions 0, r, 2r, ...
    // (r = input rate / output rate) while position + 1 is within the input;
    // returns how many it wrote. Filter state starts at zero on every call.
    int Process(const double* input, int inputCount, double* output, int maxOutput);
    // Two inputs of the same length at once, with the same result for each.
    int ProcessPair(const double* inputA, const double* inputB, int inputCount, double* outputA, double* outputB,
                    int maxOutput);

private:
    // Where output sample i reads the input: index k and fraction f of the
    // position i·r accumulated in double precision, for as long as k + 1 lies
    // within the input.
    struct ReadPositions
    {
        double ratio = 0.0;
        int inputCount = -1;
        int maxOutput = -1;
        std::vector<int> index;
        std::vector<double> fraction;
    };

    const ReadPositions& ReadPositionsFor(int inputCount, int maxOutput);
    static void InterpolateAt(const ReadPositions& at, const double* input, double* output);

    double mRatio = 1.0;
    LowpassBiquad1 mFilter;
    ReadPositions mPositions;
};
