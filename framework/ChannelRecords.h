#pragma once

#include <vector>

// The base's record of one input channel. slot points at the channel's entry in
// the base's input slot array, which is what ProcessBlock receives.
struct InputChannel
{
    bool connected = false;
    double** slot = nullptr;
    std::vector<double> scratch;  // BlockSize() samples, converted from the host
    bool duplicate = false;       // a side-chain input that repeats a main input
};

struct OutputChannel
{
    bool connected = false;
    double** slot = nullptr;
    // The host's buffer for the current block, one of the two or neither.
    float* hostOutput = nullptr;
    double* hostOutputDouble = nullptr;
    std::vector<double> scratch;  // BlockSize() samples the engine writes
    std::vector<double> delayed;  // BlockSize() samples: the input through the bypass delay
};
