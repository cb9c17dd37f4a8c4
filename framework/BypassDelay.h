#pragma once

#include <cstdint>
#include <vector>

// Delay line of the bypass path: each output carries its input (input 0 when
// the output has no input of its own) exactly length frames late, the latency
// the host compensates, so a bypassed plug-in stays aligned with its processed
// signal. The ring starts silent.
class BypassDelay
{
public:
    BypassDelay(int inputs, int outputs, int64_t length);

    // Zero-fills the ring and restarts it. Does not allocate when length x
    // outputs fits what the ring held before.
    void SetLength(int64_t length);
    // Stores the pair, then restarts the ring at the current length.
    void SetChannels(int inputs, int outputs);

    int Inputs() const { return mInputs; }
    int Outputs() const { return mOutputs; }
    int64_t Length() const { return mLength; }

    // Audio thread. inputs holds Inputs() pointers and outputs Outputs() pointers;
    // a null input reads as silence, a null output is skipped (its ring still runs).
    void Process(const double* const* inputs, double* const* outputs, int frames);

private:
    std::vector<double> mRing;  // channel c's ring starts at c * mLength
    int64_t mWritePosition = 0;
    int mInputs;
    int mOutputs;
    int64_t mLength = 0;
};
