#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/convolution/FftConvolver6.h"

// The convolver's contract written out the slow way: every block of N input
// samples is convolved directly with the response in force when the block
// runs, its Nyquist component at the block-transform length
// M = 2 max(N, NextPow2(response length)) is removed, the sum is delayed by
// N, and installing a response drops whatever earlier blocks still had to add.

struct ConvolverScript
{
    std::vector<double> input;
    std::vector<int> calls;  // call lengths; they must cover the input
    // responses[i] is installed before call i when present; an empty one is ignored.
    std::vector<std::pair<int, std::vector<double>>> responses;
};

struct ConvolverRun
{
    std::vector<double> output;
    std::vector<bool> results;
};

// Expected output stream of a fresh convolver with block length n driven by the script.
std::vector<double> ReferenceOutput(const ConvolverScript& script, int n);
inline SampleBuf ToBuf(const std::vector<double>& v)
{
    SampleBuf b;
    b.Append(v.data(), static_cast<int>(v.size()));
    return b;
}

// Drives the convolver (an FftConvolver6 or a BufProcessObj2) through the script;
// discardCalls lists calls made with a null output (their samples come back as zeros).
template <typename Convolver>
ConvolverRun RunScript(Convolver& convolver, const ConvolverScript& script, const std::vector<int>& discardCalls = {})
{
    ConvolverRun run;
    size_t pos = 0;
    for (size_t c = 0; c < script.calls.size(); ++c)
    {
        for (const auto& [call, response] : script.responses)
        {
            if (call != static_cast<int>(c))
                continue;
            const SampleBuf buf = ToBuf(response);
            convolver.SetResponse(&buf);
        }
        const size_t n = static_cast<size_t>(script.calls[c]);
        std::vector<double> in(n, 0.0);
        for (size_t i = 0; i < n && pos + i < script.input.size(); ++i)
            in[i] = script.input[pos + i];
        std::vector<double> out(n, 0.0);
        const bool discard = std::find(discardCalls.begin(), discardCalls.end(), static_cast<int>(c)) !=
                             discardCalls.end();
        run.results.push_back(convolver.Process(in.data(), discard ? nullptr : out.data(), static_cast<int>(n)));
        run.output.insert(run.output.end(), out.begin(), out.end());
        pos += n;
    }
    return run;
}

// Random call lengths in [lo, hi] covering at least `total` samples.
std::vector<int> RandomCalls(int total, int lo, int hi, uint32_t seed);
// A response like the engine's: a 128-tap decaying measured-like response at
// `delay` samples inside 1024 zeros at 44.1 kHz; at other rates linearly
// resampled, low-passed by a biquad and padded to a power of two.
std::vector<double> EngineLikeResponse(uint32_t seed, int delay, double sampleRate);
// Largest difference relative to the larger peak of the two.
double RelativeError(const std::vector<double>& a, const std::vector<double>& b);
