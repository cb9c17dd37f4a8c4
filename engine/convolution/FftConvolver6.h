#pragma once

#include <memory>

#include "engine/buffers/BufferHelpers.h"

class BlockSpectrumCache1;
class PartitionedConvolver1;

// FFT block convolver: input is gathered into blocks of N samples, each block
// is convolved with the response and the result leaves through an output
// queue that delays the signal by exactly N samples, whatever the call
// lengths. Audio thread, with the plug-in's mutex held; no locks of its own.
//
// Two algorithms give the same output within rounding. The block-transform
// one transforms each block at M = max(N or 2N, response bins) points and
// zeroes each product's Nyquist bin. With normalize on, zero padding on and
// response normalisation off (the engine's settings) a partitioned one runs
// instead, at 2N points, sharing block spectra between convolvers; it
// reproduces the removed Nyquist components exactly (PartitionedConvolver1).
class FftConvolver6
{
public:
    FftConvolver6(int bufferSize, bool normalize, bool zeroPad, bool normalizeResponse);
    virtual ~FftConvolver6();
    FftConvolver6(const FftConvolver6&) = delete;
    FftConvolver6& operator=(const FftConvolver6&) = delete;

    // Builds the transform plans of every length 2..32768 once per process;
    // later calls return at once. Any thread, also concurrently.
    static void InitFft();
    // Extends the buffer with zeros to NextPow2 of its length; existing samples stay.
    static void PadToPowerOfTwo(SampleBuf& buffer);

    // Main thread, may allocate: room for calls of up to maxFrames samples and
    // responses of up to maxResponseLength, so that Process and SetResponse
    // within those allocate nothing.
    void Reserve(int maxFrames, int maxResponseLength);
    // Main thread: the partitioned algorithm takes its block spectra from
    // `cache` (kept alive by the caller), shared with other convolvers of the
    // same block length that see the same signal.
    void ShareBlockSpectra(BlockSpectrumCache1& cache);

    // Forgets signal and response.
    void Reset();
    // Forgets the signal and restarts the N samples of leading silence; the response stays.
    void ClearSignal();
    // Installs a response from the next block on and drops the tails of
    // earlier blocks. An empty or null response is ignored; so is one whose
    // transform would exceed 32768 points. The caller keeps ownership.
    void SetResponse(const TypedBuf<double>* response);
    // Consumes nFrames samples (null input: zeros) and writes nFrames to
    // output; null output discards them, and the partitioned algorithm then
    // skips the blocks nobody hears. False while nothing convolved is due
    // yet: the output then holds zeros.
    bool Process(const double* input, double* output, int nFrames);

    int BufferSize() const { return mBufferSize; }
    int Latency() const { return mLatency; }

    // Selects the block-transform algorithm even where the partitioned one
    // applies (reference and benchmarks). Resets the convolver; main thread,
    // before Reserve.
    void UseBlockTransform(bool blockTransform);
    // Runs ahead: the caller hands each block one call later than it
    // otherwise would, so the call that delivers a block's output convolves
    // the block handed in with it, and the input of the call the leading
    // silence covers is not used. Same output, one call earlier in the
    // input. Calls of whole blocks only. Main thread, before Reserve.
    void SetRunsAhead(bool runsAhead) { mRunsAhead = runsAhead; }
    bool IsPartitioned() const { return mPartitioned != nullptr; }

private:
    bool PartitionedApplies() const;
    void AppendInput(const double* input, int n);
    int PendingInput() const { return mInput.Size() - mInputStart; }
    int BlockTransformLength() const;
    void InstallBlockTransformResponse(const SampleBuf& response);
    void ConvolveBlock(const double* block);
    // Samples the output queue will give up to a call of n, holding `queued`.
    int SamplesDelivered(int n, int queued) const;
    bool Deliver(double* output, int n);

    int mBufferSize;
    // Samples from mInputStart on wait for a block. Consumed samples are
    // dropped only when the storage is full, keeping the last consumed block,
    // which the partitioned algorithm may need to transform again.
    SampleBuf mInput;
    int mInputStart = 0;
    SampleBuf mOverlap;
    bool mNormalize;
    bool mZeroPad;
    bool mNormalizeResponse;
    ComplexBuf mResponseSpectrum;
    int mLatency;
    int mLatencyLeft;
    bool mRunsAhead = false;
    SampleBuf mOutput;

    // Block-transform scratch: padded response, transform input and output, magnitudes and phases.
    SampleBuf mPadded;
    ComplexBuf mWork;
    ComplexBuf mSpectrum;
    SampleBuf mMagnitudes;
    SampleBuf mPhases;
    std::unique_ptr<PartitionedConvolver1> mPartitioned;
};
