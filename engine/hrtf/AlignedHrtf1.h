#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/hrtf/DiffuseFieldEq1.h"
#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/ResponseSource1.h"

// A set's responses for the time-aligned renderer, built once at the host
// rate. Construction, from the set's grid:
// - anchors: per elevation row and ear, the slots holding a measured
//   response (HRTF::IsMeasured; azimuth a > 180 counts as 360 - a); on a row
//   with no measured mark, every filled slot. Identical responses (a
//   direction and its mirror image with the ears exchanged) are stored once;
// - alignment: each anchor's onset, the first crossing of kOnsetThreshold
//   times its peak magnitude interpolated linearly between the two samples
//   around it, is moved to kAlignedOnsetSeconds by a band-limited fractional
//   shift (a phase ramp on a zero-padded copy), keeping what comes before it.
//   A tenth of the peak lies on the steep rise of the direct sound, above the
//   measurements' pre-ringing (at most 2% of the peak in the shipped set) and
//   below the later lobes of far-ear responses, which a higher threshold
//   jumps between from one direction to the next (by 8 to 16 samples at a
//   fifth of the peak). On the shipped set the cross-correlation of any two
//   aligned neighbours on a row peaks within 1/32 sample of no shift, so
//   interpolating them does not comb;
// - slots between two anchors on a row are linear interpolations of them by
//   azimuth distance (wrapping at 0/360), which replaces the staircase of
//   repeated neighbours the data folder's grid holds;
// - with the diffuse-field equaliser (DiffuseFieldEq1, one per set, shared by
//   every rate and instance), each anchor is convolved with it;
// - resampling to the host rate through libsoxr (none at the data rate), one
//   thread: 28-bit precision, pass band flat to kPassbandEnd and stop band
//   from kStopbandBegin of the lower rate's Nyquist frequency; linear phase
//   up, minimum phase down (AlignedHrtf1.cpp says why). 28 bits rather than
//   20: the 20-bit engine computes in single precision and leaves noise near
//   1e-8 of the peak over the whole output, so no response could be trimmed
//   at 1e-9 of its peak. Below the data rate the response is the band-limited
//   one, whose first crossing of a tenth of its peak can come up to two of
//   its samples before kAlignedOnsetSeconds;
// - level: without the equaliser, 2 * (data rate / host rate) times the
//   resampled response, the level of the grid's rendering (HRTF::BuildResponse
//   convolved at the data rate, resampled, times 2 and data rate / host
//   rate); with it,
//   (data rate / host rate) times, which keeps the diffuse-field average at
//   0 dB at every rate;
// - trailing samples below kTrimLevel of each response's peak are cut, to
//   one common length.
// Immutable once built: the const operations may run on any thread.
class AlignedHrtf1 : public IResponseSource1
{
public:
    static constexpr double kOnsetThreshold = 0.1;
    static constexpr double kPassbandEnd = 0.91;
    static constexpr double kStopbandBegin = 1.0;
    static constexpr double kTrimLevel = 1e-9;

    // Main thread or worker; allocates; some 20 to 40 ms for the shipped set
    // at 48 kHz. sampleRate in Hz (8000 to 384000 are supported). A set with
    // no responses or with responses too long for its transforms (some 8000
    // samples), or a rate that cannot be resampled to, gives a source whose
    // BuildResponse always fails.
    AlignedHrtf1(const HRTF& set, double sampleRate, bool diffuseEq);

    double SampleRate() const override { return mSampleRate; }
    int Length() const override { return mLength; }
    // Audio thread; allocates nothing once out has room for Length(). Rows
    // by exact-linear elevation weight, r = clamp((E + 40) / 10, 0, 13), and
    // whole-degree azimuth slots floor(A) and floor(A) + 1 (wrapping) by the
    // fraction of A: the bilinear mix of four slots, each a weighted pair of
    // anchors. False when a slot with a non-zero weight has no data.
    bool BuildResponse(SampleBuf& out, int ear, double E, double A) const override;

    bool DiffuseEq() const { return mEqualiser != nullptr; }
    // The equaliser applied; null without. Instances on one set share it.
    const std::shared_ptr<const DiffuseFieldEq1>& Equaliser() const { return mEqualiser; }
    // Distinct anchor responses stored.
    int Anchors() const { return mAnchorCount; }
    // Bytes held: the anchors and the slot table.
    size_t StorageBytes() const;

private:
    struct Slot
    {
        int first = -1;  // -1: no data
        int second = -1;
        float weight = 0.0f;  // of `second`
    };

    double mSampleRate;
    int mLength = 0;
    int mAnchorCount = 0;
    // Anchor k at [k * mLength, (k + 1) * mLength). Floats: the shipped set's
    // samples stay below 2, so rounding stays below 2e-7 of full scale.
    std::vector<float> mAnchors;
    std::vector<Slot> mSlots;  // by AlignedGrid1::SlotIndex
    std::shared_ptr<const DiffuseFieldEq1> mEqualiser;
};
