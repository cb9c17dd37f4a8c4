#pragma once

#include "engine/buffers/TypedBuf.h"

// Block processor driven by the crossfading pair. Audio thread, with the
// plug-in's mutex held; implementations have no locks of their own.
class BufProcessObj2
{
public:
    virtual ~BufProcessObj2() = default;

    // Forgets the signal and the response.
    virtual void Reset() = 0;
    // Forgets the signal; the response stays.
    virtual void ClearSignal() = 0;
    // The caller keeps ownership of `response`.
    virtual void SetResponse(const TypedBuf<double>* response) = 0;
    // Owned by the processor; null before the first SetResponse.
    virtual TypedBuf<double>* GetResponse() = 0;
    // Consumes nFrames input samples (null input: that many zeros) and writes
    // nFrames output samples. Null output discards them, which lets a
    // processor skip work for samples nobody hears. False: no processed
    // signal yet, and the output (if any) holds zeros.
    virtual bool Process(const double* input, double* output, int nFrames) = 0;
    virtual void SetBufferSize(int bufferSize) = 0;
    // Main thread, may allocate: room for calls of up to maxFrames samples and
    // responses of up to maxResponseLength. Default: nothing.
    virtual void Reserve(int maxFrames, int maxResponseLength)
    {
        (void)maxFrames;
        (void)maxResponseLength;
    }
};
