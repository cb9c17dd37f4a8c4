#pragma once

#include "engine/buffers/BufferHelpers.h"
#include "engine/hrtf/Resampler2.h"

// Replaces buffers of one length by their resampled versions between two
// fixed rates (Hz), then extends them with zeros to a power-of-two length when
// asked. Prepared on the main thread (allocates the resampler's table and the
// scratch); a buffer of the prepared length is then resampled on the audio
// thread without allocating, once it has room for PreparedLength(). One
// thread at a time.
class ResponseResampler1
{
public:
    ResponseResampler1();

    // Main thread, may allocate.
    void Prepare(double fromRate, double toRate, int inputLength, bool padToPowerOfTwo);
    // Samples a prepared-length buffer holds after Resample.
    int PreparedLength() const { return mPreparedLength; }

    // An empty buffer or equal rates leave it unchanged.
    void Resample(SampleBuf& buffer);
    // Both buffers as Resample would do them one after the other (they must
    // hold the same number of samples), with their filters run side by side.
    void ResamplePair(SampleBuf& first, SampleBuf& second);

private:
    Resampler2 mResampler;
    double mFromRate = 0.0;
    double mToRate = 0.0;
    bool mPad = false;
    int mPreparedLength = 0;
    SampleBuf mFirst;
    SampleBuf mSecond;
};

// One-off resampling as ResponseResampler1 does it (allocates: tools and tests).
void ResampleBuffer(SampleBuf& buffer, bool padToPowerOfTwo, double fromRate, double toRate);
void ResampleBuffers(SampleBuf& first, SampleBuf& second, bool padToPowerOfTwo, double fromRate, double toRate);
