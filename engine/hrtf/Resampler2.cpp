#include "engine/hrtf/Resampler2.h"

#include <climits>
#include <cmath>

namespace
{
// Largest sample count a buffer can hold (its size in bytes is an int).
constexpr double kMaxSamples = static_cast<double>(INT_MAX / static_cast<int>(sizeof(double)));
}

Resampler2::Resampler2(double inputRate, double outputRate) { SetRates(inputRate, outputRate); }

void Resampler2::SetRates(double inputRate, double outputRate)
{
    mInputRate = inputRate;
    mOutputRate = outputRate;
    if (inputRate > 0.0 && outputRate > 0.0)
        mKit.SetRates(inputRate, outputRate);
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
    const double wanted = std::trunc(input.Size() * (mOutputRate / mInputRate));
    // A negative, non-finite or unrepresentable length gives no samples.
    const int count = wanted > 0.0 && wanted <= kMaxSamples ? static_cast<int>(wanted) : 0;
    output.Resize(count);
    if (output.Size() != count || count == 0)
        return;
    const int delivered = mKit.Process(input.Data(), input.Size(), output.Data(), count);
    ClearSamples(output.Data() + delivered, count - delivered);
}
