#pragma once

#include <cstdint>
#include <memory>

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/BlockSpectrumCache1.h"

// Uniformly partitioned convolution with 2N-point real transforms. It yields,
// within rounding, what FftConvolver6 computes with block normalisation and
// zero padding on: for every block, the linear convolution of the block with
// the response, minus the block's Nyquist component at the transform length
// that algorithm would use (2 * max(N, NextPow2(response length))), summed
// over the blocks convolved since the last response change or history clear.
//
// Cost per block: the block's transform (shared through BlockSpectrumCache1),
// one product per response partition that is not negligible, and one inverse
// transform, both skipped when the output is not wanted. Constructed and
// reserved on the main thread; the rest runs on the audio thread and, within
// the reserved response length, allocates nothing.
class PartitionedConvolver1
{
public:
    // blockLength: a power of two from 2 to half the largest transform length.
    // Main thread, may allocate. Until ShareBlockSpectra, the convolver has a cache of its own.
    explicit PartitionedConvolver1(int blockLength);
    ~PartitionedConvolver1();

    // Main thread: block spectra come from `cache` (blocks of the same
    // length), which the caller keeps alive as long as this convolver.
    void ShareBlockSpectra(BlockSpectrumCache1& cache);
    // Main thread, may allocate: room for responses of up to `length` samples.
    void Reserve(int length);

    // Installs h[0 .. length) (length > 0) and forgets the block history: the
    // next block is the first one convolved with it. Allocates only beyond the
    // reserved length. The partitions are transformed later: one in each
    // block whose output is not wanted (from the block after this call on),
    // the rest in the first block whose output is.
    void SetResponse(const double* h, int length);
    // Back to no response: blocks pass unchanged, less their Nyquist component.
    void ClearResponse();
    // Forgets the blocks convolved so far; the response stays.
    void ClearHistory();

    // Convolves the next block x[0 .. N) and writes the N output samples that
    // it completes. `previous` holds the block before it, when there was one
    // since the last history clear (it is transformed again should the cache
    // have lost it). With out null only the history advances: a block whose
    // output nobody hears costs no product and no inverse transform.
    void ProcessBlock(const double* x, const double* previous, double* out);

    // Partitions whose spectra take part in the products (tests, benchmarks).
    int ActivePartitions() const { return mActive.Size(); }

private:
    static int Slot(int newest, int size, int age) { return ((newest - age) % size + size) % size; }
    void ProcessWithoutResponse(const double* x, double* out);
    void PushNyquistTerm(double alternatingSum);
    double NyquistTerms() const;
    const Complex* PreviousSpectrum(const double* previous);
    void Inverse(bool any, double* out);
    // Transforms up to `count` more of the active partitions (uses mTime).
    void TransformPartitions(int count);

    int mN;
    int mBins;  // N + 1
    bool mHasResponse = false;
    ComplexBuf mPartitions;  // partition k at bins [k * mBins, (k + 1) * mBins), scaled by 1 / (2N)
    TypedBuf<int> mActive;   // partitions that are not negligible, ascending
    double mNyquistScale;    // alternating sum of the response / literal transform length
    int mNyquistSpan;        // blocks that one literal transform covers
    int mBlocksSeen = 0;     // since the last clear, saturating at a large value

    // Responses reaching past the first partition keep the spectra of their
    // latest blocks (newest at mHistoryPos). Others only need the previous
    // block's spectrum, asked again from the cache by id, or transformed
    // again from its samples when the cache no longer has it.
    bool mKeepsHistory = false;
    ComplexBuf mHistory;
    TypedBuf<unsigned char> mHistorySilent;
    int mHistoryDepth = 1;
    int mHistoryPos = 0;
    uint64_t mPreviousId = 0;
    bool mPreviousSilent = true;

    // Nyquist component of the latest blocks, newest at mNyquistPos.
    SampleBuf mNyquistTerms;
    int mNyquistPos = 0;

    ComplexBuf mProduct;
    SampleBuf mTime;

    // The installed response; its active partitions mActive[0 .. mTransformed)
    // have their spectra in mPartitions.
    SampleBuf mResponse;
    int mTransformed = 0;
    bool mFreshResponse = false;  // installed since the last block

    std::unique_ptr<BlockSpectrumCache1> mOwnCache;  // null once shared
    BlockSpectrumCache1* mCache;
};
