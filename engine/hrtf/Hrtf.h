#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/buffers/BufferHelpers.h"

// Grid of the measured responses: 14 elevations (-40 to 90 in steps of 10,
// data convention) by 360 whole-degree data azimuths by 2 ears.
inline constexpr int kHrtfElevations = 14;
inline constexpr int kHrtfAzimuths = 360;
inline constexpr int kHrtfEars = 2;
// Azimuths 0 to this one have files of their own; the rest are mirrored.
inline constexpr int kHrtfLastFileAzimuth = 180;
inline constexpr double kHrtfDataSampleRate = 44100.0;

// Elevation in degrees of an elevation index (0 is -40, 13 is 90).
constexpr int HrtfElevationOfIndex(int elevationIndex)
{
    return elevationIndex * 10 - 40;
}

// The measured head-related impulse responses on the grid, one copy per slot.
// Filled once by the loader on the constructing thread, read-only afterwards;
// the const operations may then run on any thread, the audio thread included.
class HRTF
{
public:
    explicit HRTF(double dataSampleRate);
    virtual ~HRTF();
    HRTF(const HRTF&) = delete;
    HRTF& operator=(const HRTF&) = delete;

    // Hz.
    double DataSampleRate() const { return mDataSampleRate; }

    // Stores a copy of buffer, replacing what the slot held. Indices outside
    // the grid are ignored.
    void StoreResponse(const SampleBuf& buffer, int elevationIndex, int azimuth, int ear);
    // False for indices outside the grid or an empty slot; otherwise out
    // becomes a copy of the slot's buffer.
    bool FetchResponse(SampleBuf& out, int elevationIndex, int azimuth, int ear) const;

    // The response of one ear for data elevation E and data azimuth A (degrees),
    // interpolated from the four surrounding slots and placed in `length`
    // samples with its onset at `delay` seconds. False when a neighbour cannot
    // be found; out is then unusable. Uses a scratch buffer of its own, which
    // allocates: for tests and tools.
    bool BuildResponse(SampleBuf& out, int ear, int length, double E, double A, double delay) const;
    // The same with the caller's scratch for the interpolated grid response.
    // Audio thread; allocates nothing once out has room for `length` samples
    // and mix for LongestResponse().
    bool BuildResponse(SampleBuf& out, SampleBuf& mix, int ear, int length, double E, double A, double delay) const;
    // Samples in the longest slot.
    int LongestResponse() const { return mLongest; }
    // out becomes `length` zeros with response copied in from the sample
    // before its onset (first |x| >= 0.002) onward, moved to `delay` seconds;
    // what does not fit is cut off.
    void PlaceWithDelay(SampleBuf& out, const SampleBuf& response, int length, double delay) const;

    // Coverage: which directions the loader read a data file for (azimuths
    // 0 to 180; the mirrored half is not counted).
    void MarkMeasured(int elevationIndex, int azimuth);
    bool IsMeasured(int elevationIndex, int azimuth) const;
    int MeasuredDirections() const;
    int MeasuredDirections(int elevationIndex) const;

    // Why the loader refused the data folder, naming the file; empty when it
    // did not. A refused set holds no responses.
    void MarkDamaged(std::string why) { mDamage = std::move(why); }
    const std::string& Damage() const { return mDamage; }

private:
    using Response = std::vector<double>;

    static int SlotIndex(int elevationIndex, int azimuth, int ear);
    const Response* Slot(int elevationIndex, int azimuth, int ear) const;

    // Exact-size arrays rather than sample buffers: those reserve about four
    // times the 128 samples, which over 10080 slots is 40 MB instead of 10.
    std::vector<std::unique_ptr<Response>> mSlots;  // null: no data
    double mDataSampleRate;
    int mLongest = 0;
    std::vector<bool> mMeasured;  // [elevation index][azimuth 0..180]
    std::string mDamage;
};
