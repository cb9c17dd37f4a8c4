#include "engine/convolution/FftConvolver6.h"

#include <algorithm>
#include <cassert>

#include "engine/convolution/FftPlans1.h"
#include "engine/convolution/PartitionedConvolver1.h"
#include "engine/convolution/VectorKernels.h"

FftConvolver6::FftConvolver6(int bufferSize, bool normalize, bool zeroPad, bool normalizeResponse)
    : mBufferSize(std::max(bufferSize, 1)),
      mNormalize(normalize),
      mZeroPad(zeroPad),
      mNormalizeResponse(normalizeResponse),
      mLatency(mBufferSize),
      mLatencyLeft(mBufferSize)
{
    InitFft();
    assert(FftPlans1::IsSupportedLength(BlockTransformLength()));
    // Room for several calls of a block before consumed input must be dropped.
    mInput.Resize(8 * mBufferSize, false);
    if (PartitionedApplies())
        mPartitioned = std::make_unique<PartitionedConvolver1>(mBufferSize);
    Reset();
}

FftConvolver6::~FftConvolver6() = default;

void FftConvolver6::InitFft()
{
    FftPlans1::Init();
}

void FftConvolver6::Reserve(int maxFrames, int maxResponseLength)
{
    const int n = mBufferSize;
    const int frames = std::max(maxFrames, 1);
    const int padded = NextPow2(std::max(maxResponseLength, 1));
    // Input: up to one consumed block kept, less than a block waiting, one call.
    mInput.Reserve(std::max(8 * n, 3 * n + frames));
    // Output queue: what a call convolves beyond what it delivers.
    mOutput.Reserve(2 * n + 2 * frames);
    if (mPartitioned)
    {
        mPartitioned->Reserve(maxResponseLength);
        return;
    }
    const int transform = std::max(2 * n, (mZeroPad ? 2 : 1) * padded);
    // Process appends a whole `needed` whenever it holds less than that.
    mOverlap.Reserve(4 * std::max({n, frames, transform}));
    mPadded.Reserve(transform);
    mWork.Reserve(transform);
    mSpectrum.Reserve(transform);
    mResponseSpectrum.Reserve(transform);
    if (mNormalizeResponse)
    {
        mMagnitudes.Reserve(transform);
        mPhases.Reserve(transform);
    }
}

void FftConvolver6::ShareBlockSpectra(BlockSpectrumCache1& cache)
{
    if (mPartitioned)
        mPartitioned->ShareBlockSpectra(cache);
}

bool FftConvolver6::PartitionedApplies() const
{
    return mNormalize && mZeroPad && !mNormalizeResponse && mBufferSize >= 2 &&
           FftPlans1::IsSupportedLength(2 * mBufferSize);
}

void FftConvolver6::UseBlockTransform(bool blockTransform)
{
    if (blockTransform)
        mPartitioned.reset();
    else if (!mPartitioned && PartitionedApplies())
        mPartitioned = std::make_unique<PartitionedConvolver1>(mBufferSize);
    Reset();
}

void FftConvolver6::Reset()
{
    ClearSignal();
    mResponseSpectrum.Resize(0, false);
    if (mPartitioned)
        mPartitioned->ClearResponse();
}

void FftConvolver6::ClearSignal()
{
    mInput.Resize(0, false);
    mInputStart = 0;
    mOverlap.Resize(0, false);
    mOutput.Resize(0, false);
    mLatencyLeft = mLatency;
    if (mPartitioned)
        mPartitioned->ClearHistory();
}

int FftConvolver6::BlockTransformLength() const
{
    return std::max(mZeroPad ? 2 * mBufferSize : mBufferSize, mResponseSpectrum.Size());
}

void FftConvolver6::SetResponse(const TypedBuf<double>* response)
{
    if (!response || response->Size() == 0)
        return;
    const int padded = NextPow2(response->Size()) * (mZeroPad ? 2 : 1);
    if (padded > FftPlans1::kMaxLength)
        return;
    if (mPartitioned)
        mPartitioned->SetResponse(response->Data(), response->Size());
    else
        InstallBlockTransformResponse(*response);
    ClearSamples(mOverlap);
}

void FftConvolver6::InstallBlockTransformResponse(const SampleBuf& response)
{
    mPadded.CopyFrom(response);
    PadToPowerOfTwo(mPadded);
    if (mZeroPad)
        AppendZeros(mPadded, mPadded.Size());
    // A response shorter than the block is transformed at the block's length:
    // bins of two transform lengths would not multiply into a convolution.
    const int blockLength = mZeroPad ? 2 * mBufferSize : mBufferSize;
    if (mPadded.Size() < blockLength)
        ResizeZeroPadded(mPadded, blockLength);
    const int bins = mPadded.Size();

    mResponseSpectrum.Resize(bins, false);
    mWork.Resize(bins, false);
    if (mResponseSpectrum.Size() != bins || mWork.Size() != bins)
        return;
    ClearComplex(mResponseSpectrum);
    if (!IsSilent(mPadded))
    {
        for (int i = 0; i < bins; ++i)
            mWork[i] = {mPadded[i], 0.0};
        FftPlans1::Forward(mWork.Data(), mResponseSpectrum.Data(), bins);
    }

    if (mNormalizeResponse)
    {
        ToMagnitudePhase(mMagnitudes, mPhases, mResponseSpectrum);
        const double total = SumSamples(mMagnitudes);
        ScaleSamples(mMagnitudes, total > 0.0 ? bins * 0.125 / total : 0.0);
        FromMagnitudePhase(mResponseSpectrum, mMagnitudes, mPhases);
    }
}

void FftConvolver6::ConvolveBlock(const double* block)
{
    const int n = mBufferSize;
    const int m = BlockTransformLength();
    const int bins = mResponseSpectrum.Size();
    // Block lengths without a transform (not a power of two) add nothing.
    if (!FftPlans1::IsSupportedLength(m))
        return;
    mSpectrum.Resize(m, false);
    mWork.Resize(m, false);
    if (mSpectrum.Size() != m || mWork.Size() != m)
        return;

    // A block within the silence threshold transforms to nothing.
    ClearComplex(mSpectrum);
    if (!IsSilentBlock(block, n))
    {
        const double scale = mNormalize ? 1.0 / m : 1.0;
        ClearComplex(mWork);
        for (int i = 0; i < n; ++i)
            mWork[i] = {block[i] * scale, 0.0};
        FftPlans1::Forward(mWork.Data(), mSpectrum.Data(), m);
    }

    // Only the lower half is multiplied; a real signal's upper half is its mirror image.
    KeepLowerHalf(mSpectrum);
    Complex* s = mSpectrum.Data();
    const Complex* h = mResponseSpectrum.Data();
    for (int k = 0; k < m / 2 && k < bins; ++k)
    {
        const Complex a = s[k];
        s[k] = {a.re * h[k].re - a.im * h[k].im, a.im * h[k].re + a.re * h[k].im};
    }
    ResizeZeroPaddedComplex(mSpectrum, m);
    MirrorSpectrum(mSpectrum);

    if (IsSilentComplex(mSpectrum))
        return;  // adds nothing to the overlap
    FftPlans1::Inverse(mSpectrum.Data(), mWork.Data(), m);
    double* overlap = mOverlap.Data();
    const Complex* t = mWork.Data();
    const int count = std::min(m, mOverlap.Size());
    for (int i = 0; i < count; ++i)
        overlap[i] += t[i].re;
}

bool FftConvolver6::Process(const double* input, double* output, int nFrames)
{
    const int n = std::max(nFrames, 0);
    const int blockLength = mBufferSize;
    if (!mRunsAhead || mLatencyLeft == 0)
        AppendInput(input, n);
    if (!mPartitioned)
    {
        const int needed = std::max({blockLength, n, mResponseSpectrum.Size()}) * (mZeroPad ? 2 : 1);
        if (mOverlap.Size() < needed)
            AppendZeros(mOverlap, needed);
    }

    // Blocks run while more than N samples are waiting, so that once N have
    // arrived between 1 and N samples always stay behind (running ahead: as
    // soon as N are waiting).
    const int pending = PendingInput();
    const int blocks = mRunsAhead ? pending / blockLength : pending > blockLength ? (pending - 1) / blockLength : 0;
    if (blocks == 0)
        return Deliver(output, n);

    // When this call delivers exactly the blocks it convolves (calls of whole
    // blocks, past the leading silence), they go straight to the output.
    const int queued = mOutput.Size();
    const int produced = blocks * blockLength;
    const bool direct = queued == 0 && mLatencyLeft == 0 && produced == n;
    if (!direct)
    {
        mOutput.Resize(queued + produced, false);
        if (mOutput.Size() != queued + produced)
            return Deliver(output, n);
    }
    // With the output discarded, blocks wholly taken by this call need no samples.
    const int discarded = output ? 0 : SamplesDelivered(n, queued + produced);
    for (int b = 0; b < blocks; ++b)
    {
        const size_t offset = static_cast<size_t>(b) * blockLength;
        const double* block = mInput.Data() + mInputStart + offset;
        const double* previous = mInputStart + offset >= static_cast<size_t>(blockLength) ? block - blockLength
                                                                                          : nullptr;
        double* dest = direct ? (output ? output + offset : nullptr) : mOutput.Data() + queued + offset;
        if (mPartitioned)
        {
            const bool heard = dest && queued + (b + 1) * blockLength > discarded;
            mPartitioned->ProcessBlock(block, previous, heard ? dest : nullptr);
        }
        else
        {
            ConvolveBlock(block);
            if (dest)
                std::copy(mOverlap.Data(), mOverlap.Data() + blockLength, dest);
            DropFront(mOverlap, blockLength);
        }
    }
    mInputStart += produced;
    return direct ? true : Deliver(output, n);
}

void FftConvolver6::AppendInput(const double* input, int n)
{
    if (n <= 0)
        return;
    const int capacity = mInput.Storage().Capacity() / static_cast<int>(sizeof(double));
    if (mInput.Size() + n > capacity && mInputStart > 0)
    {
        const int keep = std::min(mInputStart, mBufferSize);
        DropFront(mInput, mInputStart - keep);
        mInputStart = keep;
    }
    mInput.Append(input, n);
}

int FftConvolver6::SamplesDelivered(int n, int queued) const
{
    if (mLatencyLeft >= n)
        return 0;
    const int due = n - mLatencyLeft;
    return queued >= due ? due : 0;
}

bool FftConvolver6::Deliver(double* output, int n)
{
    const int taken = SamplesDelivered(n, mOutput.Size());
    if (taken == 0)
    {
        // Leading silence counts down only while it covers the whole call.
        if (mLatencyLeft >= n)
            mLatencyLeft -= n;
        ClearSamples(output, n);
        return false;
    }
    const int silence = n - taken;
    ClearSamples(output, silence);
    if (output)
        std::copy(mOutput.Data(), mOutput.Data() + taken, output + silence);
    DropFront(mOutput, taken);
    mLatencyLeft = 0;
    return true;
}
