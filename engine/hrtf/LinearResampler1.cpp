/*
 * Turns one or two sample buffers into versions at another rate by reading the input at evenly
 * spaced fractional positions and blending the two neighbours. The positions sit in a table that
 * Process and ProcessPair share and that is rebuilt when the ratio or a count differs. SetRates
 * therefore comes before Prepare, or the next call builds the table again.
 */
#include "engine/hrtf/LinearResampler1.h"

#include <algorithm>

namespace
{
// The mode's constants are defined as single-precision values.
constexpr float kQuality = 0.707f;
constexpr float kCutoffFactor = 0.693f;
}

// The engine resamples every response of a stream with the same ratio and
// lengths, so the table is rebuilt only when those change.
const LinearResampler1::ReadPositions& LinearResampler1::ReadPositionsFor(int inputCount, int maxOutput)
{
    ReadPositions& table = mPositions;
    const double ratio = mRatio;
    if (table.ratio == ratio && table.inputCount == inputCount && table.maxOutput == maxOutput)
        return table;
    table.ratio = ratio;
    table.inputCount = inputCount;
    table.maxOutput = maxOutput;
    table.index.clear();
    table.fraction.clear();
    table.index.reserve(static_cast<size_t>(std::max(maxOutput, 0)));
    table.fraction.reserve(static_cast<size_t>(std::max(maxOutput, 0)));
    double position = 0.0;
    while (static_cast<int>(table.index.size()) < maxOutput)
    {
        const auto k = static_cast<long long>(position);
        // Interpolation needs sample k + 1, so reading stops at the last input sample. With 4
        // inputs and ratio 1.5 the positions 0 and 1.5 are kept and 3.0 ends the table; with 0 or
        // 1 inputs it stays empty.
        if (k >= inputCount - 1)
            break;
        table.index.push_back(static_cast<int>(k));
        table.fraction.push_back(position - static_cast<double>(k));
        position += ratio;
    }
    return table;
}

void LinearResampler1::Prepare(int inputCount, int maxOutput)
{
    ReadPositionsFor(inputCount, maxOutput);
}

void LinearResampler1::SetRates(double inputRate, double outputRate)
{
    mRatio = std::max(inputRate, 1.0) / std::max(outputRate, 1.0);
    // The cut-off is a fraction of Nyquist at the rate the filter runs at, the higher of the two.
    // From 96000 to 48000 Hz the ratio is 2, giving 0.3465 of the input's Nyquist. At ratio 1 the
    // old design stays, since no filter is run.
    if (mRatio > 1.0)
        mFilter.Design(kCutoffFactor / mRatio, kQuality);
    else if (mRatio < 1.0)
        mFilter.Design(kCutoffFactor * mRatio, kQuality);
}

void LinearResampler1::InterpolateAt(const ReadPositions& at, const double* input, double* output)
{
    const size_t written = at.index.size();
    for (size_t i = 0; i < written; ++i)
    {
        const int k = at.index[i];
        const double f = at.fraction[i];
        output[i] = input[k] * (1.0 - f) + input[k + 1] * f;
    }
}

int LinearResampler1::ProcessPair(const double* inputA, const double* inputB, int inputCount, double* outputA,
                                  double* outputB, int maxOutput)
{
    if (mRatio > 1.0)
    {
        // Going down, filtering is interleaved with reading, so the buffers run in turn; the
        // second call finds the table ready and returns the same count.
        Process(inputA, inputCount, outputA, maxOutput);
        return Process(inputB, inputCount, outputB, maxOutput);
    }
    const ReadPositions& at = ReadPositionsFor(inputCount, maxOutput);
    const int written = static_cast<int>(at.index.size());
    InterpolateAt(at, inputA, outputA);
    InterpolateAt(at, inputB, outputB);
    if (mRatio < 1.0)
    {
        // Reset precedes the copy so that both filters start from zero with the same coefficients.
        mFilter.Reset();
        LowpassBiquad1 second = mFilter;
        LowpassBiquad1::ProcessPairInPlace(mFilter, outputA, second, outputB, written);
    }
    return written;
}

int LinearResampler1::Process(const double* input, int inputCount, double* output, int maxOutput)
{
    mFilter.Reset();
    const ReadPositions& at = ReadPositionsFor(inputCount, maxOutput);
    const int written = static_cast<int>(at.index.size());
    if (mRatio <= 1.0)
    {
        InterpolateAt(at, input, output);
        if (mRatio < 1.0)
            mFilter.ProcessInPlace(output, written);
        return written;
    }

    // Going down: the input is filtered as far as the interpolation has read
    // it, keeping the two most recent filtered samples.
    LowpassBiquad1 filter = mFilter;
    int next = 0;
    double previous = 0.0;
    double current = 0.0;
    for (int i = 0; i < written; ++i)
    {
        const int k = at.index[static_cast<size_t>(i)];
        // The filter is recursive, so input samples the interpolation skips must still pass
        // through it. At ratio 2.5 the second output has k = 2: samples 2 and 3 are filtered,
        // leaving them in previous and current.
        for (; next <= k + 1; ++next)
        {
            previous = current;
            current = filter.Process(input[next]);
        }
        const double f = at.fraction[static_cast<size_t>(i)];
        output[i] = previous * (1.0 - f) + current * f;
    }
    return written;
}
