#include "engine/hrtf/LinearResampler1.h"

#include <algorithm>

namespace
{
// The mode's constants are defined as single-precision values.
constexpr float kQuality = 0.707f;
constexpr float kCutoffFactor = 0.693f;

// Reads x at positions 0, r, 2r, ... (accumulated) while position + 1 is
// within count; XAt(k) gives sample k, called with k never decreasing.
template <typename XAt>
int Interpolate(XAt&& xAt, int count, double ratio, double* output, int maxOutput)
{
    double position = 0.0;
    int written = 0;
    while (written < maxOutput)
    {
        const auto k = static_cast<long long>(position);
        if (k >= count - 1)
            break;
        double x0, x1;
        xAt(static_cast<int>(k), x0, x1);
        const double f = position - static_cast<double>(k);
        output[written++] = x0 * (1.0 - f) + x1 * f;
        position += ratio;
    }
    return written;
}
}

void LinearResampler1::SetRates(double inputRate, double outputRate)
{
    mRatio = std::max(inputRate, 1.0) / std::max(outputRate, 1.0);
    if (mRatio > 1.0)
        mFilter.Design(kCutoffFactor / mRatio, kQuality);
    else if (mRatio < 1.0)
        mFilter.Design(kCutoffFactor * mRatio, kQuality);
}

int LinearResampler1::Process(const double* input, int inputCount, double* output, int maxOutput)
{
    mFilter.Reset();
    if (mRatio <= 1.0)
    {
        auto plain = [input](int k, double& x0, double& x1) {
            x0 = input[k];
            x1 = input[k + 1];
        };
        const int written = Interpolate(plain, inputCount, mRatio, output, maxOutput);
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
    auto filtered = [&](int k, double& x0, double& x1) {
        for (; next <= k + 1; ++next)
        {
            previous = current;
            current = filter.Process(input[next]);
        }
        x0 = previous;
        x1 = current;
    };
    return Interpolate(filtered, inputCount, mRatio, output, maxOutput);
}
