#pragma once

#include <memory>

#include "engine/convolution/BufProcessObj2.h"
#include "engine/convolution/FftConvolver6.h"

// One ear's convolver as the crossfading pair drives it: an FftConvolver6
// behind the block-processor interface, keeping a copy of the last response
// it was given. Audio thread, with the plug-in's mutex held.
class CirraneConvolver : public FftConvolver6, public BufProcessObj2
{
public:
    using FftConvolver6::FftConvolver6;
    ~CirraneConvolver() override;

    void Reset() override;
    // The block length stays as constructed.
    void SetBufferSize(int bufferSize) override;
    void ClearSignal() override;
    // Keeps a copy (an empty one too, though an empty response leaves the
    // previous one in force) and installs it. The copy's storage is reused,
    // so responses of one length cost no allocation after the first.
    void SetResponse(const TypedBuf<double>* response) override;
    TypedBuf<double>* GetResponse() override;
    void Reserve(int maxFrames, int maxResponseLength) override;
    bool Process(const double* input, double* output, int nFrames) override;

private:
    std::unique_ptr<TypedBuf<double>> mResponse;
};
