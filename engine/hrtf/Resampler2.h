#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/hrtf/LinearResampler1.h"

// Resamples buffers with the linear-interpolation kit. Filter state starts
// at zero on every call, so one resampler may serve a whole stream: prepared
// for an input length on the main thread, its calls for that length allocate
// nothing (the output buffers given room for OutputCount).
class Resampler2
{
public:
    Resampler2(double inputRate, double outputRate);
    virtual ~Resampler2() = default;

    // Hz. The kit takes the rates only when both are above 0.
    void SetRates(double inputRate, double outputRate);
    // Samples Resample makes from inputCount samples (0 for none).
    int OutputCount(int inputCount) const;
    // Main thread, may allocate: ready for inputs of inputCount samples.
    void Prepare(int inputCount);
    // output becomes input length x (output rate / input rate) samples, those
    // the kit cannot deliver at the end set to 0; a copy at equal rates;
    // unchanged when the input rate is 0.
    void Resample(const SampleBuf& input, SampleBuf& output);
    // The same for two inputs of one length, resampled side by side.
    void ResamplePair(const SampleBuf& inputA, const SampleBuf& inputB, SampleBuf& outputA, SampleBuf& outputB);

private:
    LinearResampler1 mKit;
    double mInputRate = 0.0;
    double mOutputRate = 0.0;
};
