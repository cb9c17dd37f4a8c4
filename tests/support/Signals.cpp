#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <random>

std::vector<double> WhiteNoise(int n, uint32_t seed, double amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<double> out(static_cast<size_t>(std::max(n, 0)));
    for (double& s : out)
        s = dist(rng);
    return out;
}

std::vector<double> DirectConvolution(const std::vector<double>& x, const std::vector<double>& h)
{
    if (x.empty() || h.empty())
        return {};
    std::vector<double> y(x.size() + h.size() - 1, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t j = 0; j < h.size(); ++j)
            y[i + j] += x[i] * h[j];
    return y;
}

double PeakAbs(const std::vector<double>& x)
{
    double peak = 0.0;
    for (double s : x)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

double MaxShiftedDiff(const std::vector<float>& out, const std::vector<double>& reference, int shift)
{
    double worst = 0.0;
    for (size_t t = 0; t < reference.size(); ++t)
    {
        const size_t u = t + static_cast<size_t>(shift);
        worst = std::max(worst, std::fabs((u < out.size() ? out[u] : 0.0) - reference[t]));
    }
    return worst;
}

int PeakIndex(const std::vector<float>& x)
{
    int best = -1;
    float peak = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > peak)
        {
            peak = std::fabs(x[i]);
            best = static_cast<int>(i);
        }
    return best;
}
