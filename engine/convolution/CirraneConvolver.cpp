/*
 * Puts an owned copy of the response in front of FftConvolver6, which does the processing. The
 * base is handed a pointer to that copy, so the caller's buffer need not outlive SetResponse.
 */
#include "engine/convolution/CirraneConvolver.h"

CirraneConvolver::~CirraneConvolver() = default;

void CirraneConvolver::Reset()
{
    FftConvolver6::Reset();
}

void CirraneConvolver::SetBufferSize(int) {}

void CirraneConvolver::ClearSignal()
{
    FftConvolver6::ClearSignal();
}

void CirraneConvolver::SetResponse(const TypedBuf<double>* response)
{
    if (!mResponse)
        mResponse = std::make_unique<TypedBuf<double>>();
    // A null response becomes an empty one, so the base still receives a valid pointer.
    if (response)
        mResponse->CopyFrom(*response);
    else
        mResponse->Resize(0, false);
    FftConvolver6::SetResponse(mResponse.get());
}

TypedBuf<double>* CirraneConvolver::GetResponse()
{
    return mResponse.get();
}

void CirraneConvolver::Reserve(int maxFrames, int maxResponseLength)
{
    if (!mResponse)
        mResponse = std::make_unique<TypedBuf<double>>();
    // Makes room now so that later copies up to this length need no allocation.
    mResponse->Reserve(maxResponseLength);
    FftConvolver6::Reserve(maxFrames, maxResponseLength);
}

bool CirraneConvolver::Process(const double* input, double* output, int nFrames)
{
    return FftConvolver6::Process(input, output, nFrames);
}
