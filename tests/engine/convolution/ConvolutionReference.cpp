/*
 * Computes in the time domain what the convolver should output, and supplies the signals and
 * measures the tests use with it. ReferenceOutput replays a script of call lengths and response
 * changes, assigns a response to each block of n samples, convolves the blocks separately and adds
 * the results to a stream delayed by n. It also reproduces the convolver's silent-block skipping,
 * dropped tails and missing Nyquist component, so results can be compared closely.
 */
#include "tests/engine/convolution/ConvolutionReference.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "engine/buffers/BufferHelpers.h"
#include "tests/support/Signals.h"

namespace
{
// For an even transform length this is the value of the Nyquist bin: 1, 2, 3 gives 1 - 2 + 3 = 2.
double AlternatingSum(const double* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (i & 1) ? -x[i] : x[i];
    return sum;
}

bool Silent(const double* x, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(x[i]) > 1e-16)
            return false;
    return true;
}

// The same sum as DirectConvolution, on a block in place and over the response's nonzero
// span only; this file is built optimised even in debug builds, where the reference would
// otherwise dominate the test time.
std::vector<double> BlockConvolution(const double* x, size_t n, const std::vector<double>& h)
{
    std::vector<double> y(n + h.size() - 1, 0.0);
    // For h = {0, 0, 5, 0} the span is 2 to 3. An all-zero response leaves it empty and y all
    // zeros, still at full length.
    size_t first = 0;
    size_t last = h.size();
    while (first < last && h[first] == 0.0)
        ++first;
    while (last > first && h[last - 1] == 0.0)
        --last;
    for (size_t i = 0; i < n; ++i)
    {
        const double xi = x[i];
        double* out = y.data() + i;
        for (size_t j = first; j < last; ++j)
            out[j] += xi * h[j];
    }
    return y;
}

struct BlockRun
{
    size_t block;
    std::vector<double> response;  // {1} for no response
    size_t cutoff;                 // stream position from which its samples are dropped
};
}

std::vector<double> ReferenceOutput(const ConvolverScript& script, int n)
{
    const size_t N = static_cast<size_t>(n);
    std::map<int, const std::vector<double>*> installs;
    for (const auto& [call, response] : script.responses)
        installs[call] = &response;

    std::vector<BlockRun> runs;
    // Until a response is installed, a unit impulse passes the input through, merely delayed.
    std::vector<double> current{1.0};
    size_t received = 0;
    size_t blocksDone = 0;
    for (size_t c = 0; c < script.calls.size(); ++c)
    {
        auto it = installs.find(static_cast<int>(c));
        if (it != installs.end() && !it->second->empty())
        {
            // Blocks already done lose their tails from this position on. With N = 4 and two
            // blocks done the cutoff is 8, which is output sample 12 after the delay; an earlier
            // cutoff is kept.
            current = *it->second;
            for (BlockRun& run : runs)
                run.cutoff = std::min(run.cutoff, blocksDone * N);
        }
        received += static_cast<size_t>(std::max(script.calls[c], 0));
        // The comparison is strict: a full block waits for the next sample. With n = 1024 and
        // calls of 1024, block 0 runs in the second call and so takes a response installed before
        // that call.
        while (received > (blocksDone + 1) * N)
            runs.push_back({blocksDone++, current, SIZE_MAX});
    }

    std::vector<double> stream(received + N, 0.0);
    std::vector<double> x = script.input;
    x.resize(std::max(x.size(), received), 0.0);
    for (const BlockRun& run : runs)
    {
        const double* block = x.data() + run.block * N;
        if (Silent(block, N))
            continue;
        const std::vector<double> piece = BlockConvolution(block, N, run.response);
        // The transform length, large enough to hold the whole piece: N = 1024 with a response of
        // 1500 gives 2 * 2048 = 4096.
        const size_t m = 2 * std::max(N, static_cast<size_t>(NextPow2(static_cast<int>(run.response.size()))));
        // The product of both Nyquist bins over m is the amplitude of that component. It is
        // subtracted with alternating sign over all m samples, even past the end of the piece.
        const double nyquist = AlternatingSum(block, N) * AlternatingSum(run.response.data(), run.response.size()) /
                               static_cast<double>(m);
        for (size_t i = 0; i < m; ++i)
        {
            const size_t t = run.block * N + i;
            if (t >= run.cutoff || t + N >= stream.size())
                break;
            const double direct = i < piece.size() ? piece[i] : 0.0;
            stream[t + N] += direct - ((i & 1) ? -nyquist : nyquist);
        }
    }
    stream.resize(received);
    return stream;
}

std::vector<int> RandomCalls(int total, int lo, int hi, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> length(lo, hi);
    std::vector<int> calls;
    for (int covered = 0; covered < total;)
    {
        // The last length may carry the sum past the total. A fixed seed repeats the sequence.
        calls.push_back(length(rng));
        covered += calls.back();
    }
    return calls;
}

std::vector<double> EngineLikeResponse(uint32_t seed, int delay, double sampleRate)
{
    std::vector<double> hrir = WhiteNoise(128, seed, 0.8);
    for (size_t i = 0; i < hrir.size(); ++i)
        hrir[i] *= std::exp(-static_cast<double>(i) / 18.0);
    std::vector<double> placed(1024, 0.0);
    for (size_t i = 0; i < hrir.size() && delay + i < placed.size(); ++i)
        placed[static_cast<size_t>(delay) + i] = hrir[i];
    if (sampleRate == 44100.0)
        return placed;

    const double ratio = 44100.0 / sampleRate;
    // At 48000 Hz the ratio is 0.91875, giving 1114 samples, later padded with zeros to 2048.
    const size_t count = static_cast<size_t>(1024.0 / ratio);
    std::vector<double> resampled(count, 0.0);
    double p = 0.0;
    for (size_t i = 0; i < count; ++i, p += ratio)
    {
        const size_t k = static_cast<size_t>(p);
        if (k + 1 >= placed.size())
            break;
        const double f = p - static_cast<double>(k);
        resampled[i] = placed[k] * (1.0 - f) + placed[k + 1] * f;
    }
    // Second-order low-pass at 0.693 of the lower Nyquist frequency, flushing denormals.
    const double w = 3.141592653589793 * 0.693 * std::min(ratio, 1.0 / ratio);
    const double alpha = std::sin(w) / (2.0 * 0.707);
    const double cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 - cw) / 2.0 / a0, b1 = (1.0 - cw) / a0, b2 = b0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& s : resampled)
    {
        double y = b0 * s + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // Flushing happens before y enters the filter state, so denormals do not circulate in the
        // feedback.
        if (std::fpclassify(y) == FP_SUBNORMAL)
            y = 0.0;
        x2 = x1;
        x1 = s;
        y2 = y1;
        y1 = y;
        s = y;
    }
    resampled.resize(static_cast<size_t>(NextPow2(static_cast<int>(count))), 0.0);
    return resampled;
}

double RelativeError(const std::vector<double>& a, const std::vector<double>& b)
{
    const double peak = std::max(PeakAbs(a), PeakAbs(b));
    // Two all-zero signals have no peak to divide by, so the plain difference is returned.
    return peak > 0.0 ? MaxAbsDiff(a, b) / peak : MaxAbsDiff(a, b);
}
