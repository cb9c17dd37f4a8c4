/*
 * Sizes the output buffers for a rate change, lets the kit fill them and clears what it could not
 * deliver. The count comes from one helper throughout, so the table built by Prepare fits the
 * later Resample and ResamplePair calls. Call Prepare again after SetRates changes the rates.
 */
#include "engine/hrtf/Resampler2.h"

#include <climits>
#include <cmath>

namespace
{
// Largest sample count a buffer can hold (its size in bytes is an int).
constexpr double kMaxSamples = static_cast<double>(INT_MAX / static_cast<int>(sizeof(double)));
}

Resampler2::Resampler2(double inputRate, double outputRate)
{
    SetRates(inputRate, outputRate);
}

void Resampler2::SetRates(double inputRate, double outputRate)
{
    mInputRate = inputRate;
    mOutputRate = outputRate;
    // Other rates are still stored, while the kit keeps its previous ones.
    if (inputRate > 0.0 && outputRate > 0.0)
        mKit.SetRates(inputRate, outputRate);
}

namespace
{
// Samples the output of a resampling from inputCount samples holds; 0 when
// the length is negative, not finite or too large for a buffer.
int ResampledCount(int inputCount, double inputRate, double outputRate)
{
    // The fraction is dropped: 512 samples from 44100 to 48000 Hz give 557.28, so 557. The range
    // test comes before the conversion to int, and a NaN fails it and yields 0.
    const double wanted = std::trunc(inputCount * (outputRate / inputRate));
    return wanted > 0.0 && wanted <= kMaxSamples ? static_cast<int>(wanted) : 0;
}
}

int Resampler2::OutputCount(int inputCount) const
{
    if (mInputRate == mOutputRate)
        return inputCount;
    return mInputRate == 0.0 ? 0 : ResampledCount(inputCount, mInputRate, mOutputRate);
}

void Resampler2::Prepare(int inputCount)
{
    if (mInputRate != mOutputRate && mInputRate > 0.0 && mOutputRate > 0.0)
        mKit.Prepare(inputCount, ResampledCount(inputCount, mInputRate, mOutputRate));
}

void Resampler2::ResamplePair(const SampleBuf& inputA, const SampleBuf& inputB, SampleBuf& outputA, SampleBuf& outputB)
{
    // The kit takes a single input count for both buffers, so unequal lengths are resampled
    // separately, as are the cases Resample settles without the kit.
    if (mInputRate == mOutputRate || mInputRate == 0.0 || inputA.Size() != inputB.Size())
    {
        Resample(inputA, outputA);
        Resample(inputB, outputB);
        return;
    }
    const int count = ResampledCount(inputA.Size(), mInputRate, mOutputRate);
    outputA.Resize(count, false);
    outputB.Resize(count, false);
    if (outputA.Size() != count || outputB.Size() != count || count == 0)
        return;
    const int delivered =
        mKit.ProcessPair(inputA.Data(), inputB.Data(), inputA.Size(), outputA.Data(), outputB.Data(), count);
    ClearSamples(outputA.Data() + delivered, count - delivered);
    ClearSamples(outputB.Data() + delivered, count - delivered);
}

void Resampler2::Resample(const SampleBuf& input, SampleBuf& output)
{
    if (mInputRate == mOutputRate)
    {
        output.CopyFrom(input);
        return;
    }
    if (mInputRate == 0.0)
        return;
    const int count = ResampledCount(input.Size(), mInputRate, mOutputRate);
    // The output is resized before the input is read, so the two must be different buffers.
    output.Resize(count, false);
    if (output.Size() != count || count == 0)
        return;
    const int delivered = mKit.Process(input.Data(), input.Size(), output.Data(), count);
    // Going from 48000 to 96000 Hz, 512 samples ask for 1024, but reading stops before position
    // 511, so 1022 are delivered and the last 2 become zeros.
    ClearSamples(output.Data() + delivered, count - delivered);
}
