#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/hrtf/Hrtf.h"

// One set's responses at its data rate with their onsets aligned (the
// anchors), and how every grid slot is made of them: slot = (1 - weight) *
// anchor[first] + weight * anchor[second]. What AlignedHrtf1 builds before
// resampling, and what the diffuse-field equaliser is measured on.
struct AlignedGrid1
{
    struct Slot
    {
        int first = -1;  // -1: the slot has no data
        int second = -1;
        double weight = 0.0;  // of `second`, 0 to 1
    };

    static constexpr size_t kSlots = static_cast<size_t>(kHrtfElevations) * kHrtfAzimuths * kHrtfEars;

    static int SlotIndex(int elevationIndex, int azimuth, int ear)
    {
        return (elevationIndex * kHrtfAzimuths + azimuth) * kHrtfEars + ear;
    }

    int AnchorCount() const { return length > 0 ? static_cast<int>(anchors.size() / static_cast<size_t>(length)) : 0; }
    const double* Anchor(int index) const { return anchors.data() + static_cast<size_t>(index) * length; }

    double sampleRate = 0.0;      // Hz
    int length = 0;               // samples in every anchor
    std::vector<double> anchors;  // anchor k at [k * length, (k + 1) * length)
    std::vector<Slot> slots;      // kHrtfElevations * kHrtfAzimuths * kHrtfEars, by SlotIndex
};

// The minimum-phase filter that makes a set's diffuse-field response flat: the
// average power spectrum over every slot of the grid and both ears, each row
// weighted by the solid angle of its 10-degree band (clipped to -90..90, so
// the overhead row weighs its 5-degree cap) shared by its 360 slots, smoothed
// in kSmoothingOctaves bands, inverted to a gain (at most kMaxBoostDb,
// easing back to 0 dB at DC below kLowHoldHz, held constant above
// kHighHoldHz or 0.9 times Nyquist), and
// turned into a minimum-phase FIR through the real cepstrum. The FIR is the
// shortest of a ladder of lengths whose magnitude stays within
// kLengthToleranceDb of that gain from kFlatLowHz to kFlatHighHz (1024 taps
// for the shipped set), faded out over its last quarter. Its level puts the
// average at 0 dB: convolved with it, the average direction plays at the
// input's level.
//
// Why 1/12 octave: the shipped set's diffuse average falls by 6 dB within
// 1 kHz around 14.5 kHz; 1/6-octave smoothing there leaves the equalised
// average 1.3 dB off, 1/12 octave 0.4 dB, while the average has no feature
// narrower than its 128-tap responses resolve (about 170 Hz) that finer
// smoothing would follow.
//
// Immutable once made; any thread may read it.
class DiffuseFieldEq1
{
public:
    static constexpr double kSmoothingOctaves = 1.0 / 12.0;
    static constexpr double kMaxBoostDb = 24.0;
    static constexpr double kLowHoldHz = 50.0;
    static constexpr double kHighHoldHz = 18000.0;
    static constexpr double kFlatLowHz = 100.0;
    static constexpr double kFlatHighHz = 16000.0;
    static constexpr double kLengthToleranceDb = 0.25;

    // Main thread or worker; allocates. An empty grid gives an empty filter.
    explicit DiffuseFieldEq1(const AlignedGrid1& grid);

    // Hz: the grid's rate, at which the filter applies.
    double SampleRate() const { return mSampleRate; }
    // The minimum-phase FIR.
    const std::vector<double>& Filter() const { return mFilter; }
    // dB: the gain the filter was designed to (after smoothing, limiting and
    // holding) at hz, 0 to Nyquist; linear between its bins.
    double TargetGainDb(double hz) const;
    // dB: the grid's diffuse-field average power at hz, unsmoothed.
    double AveragePowerDb(double hz) const;

    // Equalisers computed in this process so far (tests: shared, not recomputed).
    static long Computations();

private:
    double Interpolated(const std::vector<double>& bins, double hz) const;

    double mSampleRate = 0.0;
    int mFftLength = 0;
    std::vector<double> mAverage;  // power per bin, 0 to Nyquist
    std::vector<double> mGain;     // linear target gain per bin
    std::vector<double> mFilter;
};

// The equaliser of grid, computed once per set: grids of the same content
// share one while anyone holds it (each equalised response source keeps its
// own). Main thread or worker, never the audio thread; thread-safe;
// concurrent first requests compute it once.
std::shared_ptr<const DiffuseFieldEq1> AcquireDiffuseFieldEq(const AlignedGrid1& grid);
