/*
 * Makes repeatable test signals and measures sample vectors with plain loops, keeping no state
 * between calls. The templates in the unnamed namespace hold one implementation of each
 * measurement, and the double and float overloads forward to them, so both sample types are
 * measured by the same rule. Differences are formed in double even for float input.
 */
#include "tests/support/Signals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
template <typename Sample>
double Peak(const std::vector<Sample>& x)
{
    double peak = 0.0;
    for (Sample s : x)
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
    return peak;
}

template <typename Sample>
double WorstDifference(const std::vector<Sample>& a, const std::vector<Sample>& b, size_t from)
{
    // Stays 0 when from is at or past the shorter length, so a result of 0 can also mean that
    // nothing was compared. With lengths 4 and 6 and from 3, only index 3 counts.
    double worst = 0.0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = from; i < n; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i])));
    return worst;
}

template <typename Sample>
int IndexOfPeak(const std::vector<Sample>& x)
{
    int best = -1;
    // Starting at 0 with a strict comparison leaves best at -1 for silence and keeps the first of
    // equal peaks: {0, -2, 2} gives 1.
    Sample peak = 0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > peak)
        {
            peak = std::fabs(x[i]);
            best = static_cast<int>(i);
        }
    return best;
}

template <typename Sample>
size_t IndexAbove(const std::vector<Sample>& x, Sample threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold)
            return i;
    return x.size();
}
}  // namespace

template <typename Sample>
std::vector<Sample> WhiteNoise(int n, uint32_t seed, double amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    // A negative n gives an empty vector; cast to size_t directly, it would ask for a huge one.
    std::vector<Sample> out(static_cast<size_t>(std::max(n, 0)));
    for (Sample& s : out)
        s = static_cast<Sample>(dist(rng));
    return out;
}

template <typename Sample>
std::vector<Sample> Impulse(int n, int at, double amplitude)
{
    std::vector<Sample> out(static_cast<size_t>(std::max(n, 0)), Sample(0));
    if (at >= 0 && at < n)
        out[static_cast<size_t>(at)] = static_cast<Sample>(amplitude);
    return out;
}

// The template bodies are in this file alone, so these instantiations are what the extern
// declarations in the header link against. Another sample type needs a line in both places.
template std::vector<double> WhiteNoise<double>(int, uint32_t, double);
template std::vector<float> WhiteNoise<float>(int, uint32_t, double);
template std::vector<double> Impulse<double>(int, int, double);
template std::vector<float> Impulse<float>(int, int, double);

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

double Energy(const std::vector<double>& x)
{
    double e = 0.0;
    for (double s : x)
        e += s * s;
    return e;
}

double PeakAbs(const std::vector<double>& x)
{
    return Peak(x);
}

double PeakAbs(const std::vector<float>& x)
{
    return Peak(x);
}

double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b, size_t from)
{
    return WorstDifference(a, b, from);
}

double MaxAbsDiff(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    return WorstDifference(a, b, from);
}

double MaxAbsDiffSameLength(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() ? WorstDifference(a, b, 0) : std::numeric_limits<double>::infinity();
}

double MaxShiftedDiff(const std::vector<float>& out, const std::vector<double>& reference, int shift)
{
    double worst = 0.0;
    for (size_t t = 0; t < reference.size(); ++t)
    {
        // A negative shift wraps around in size_t: with shift -1, t = 1 reads out[0], while t = 0
        // lands far past the end and reads as 0.
        const size_t u = t + static_cast<size_t>(shift);
        worst = std::max(worst, std::fabs((u < out.size() ? out[u] : 0.0) - reference[t]));
    }
    return worst;
}

int PeakIndex(const std::vector<double>& x)
{
    return IndexOfPeak(x);
}

int PeakIndex(const std::vector<float>& x)
{
    return IndexOfPeak(x);
}

size_t FirstAbove(const std::vector<double>& x, double threshold)
{
    return IndexAbove(x, threshold);
}

size_t FirstAbove(const std::vector<float>& x, float threshold)
{
    return IndexAbove(x, threshold);
}

double InterpolatedOnset(const std::vector<double>& x, double fraction)
{
    const double threshold = fraction * PeakAbs(x);
    if (threshold <= 0.0)
        return -1.0;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) >= threshold)
        {
            if (i == 0)
                return 0.0;
            // The sample before is below the threshold, or the loop would have returned there, so
            // the divisor is positive. For {0, 1, 4} and fraction 0.5 the threshold is 2 and the
            // result 1 + (2 - 1) / (4 - 1), about 1.33.
            const double before = std::fabs(x[i - 1]);
            return static_cast<double>(i - 1) + (threshold - before) / (std::fabs(x[i]) - before);
        }
    // Reached when fraction is above 1, as no sample then gets to the threshold.
    return -1.0;
}
