/*
 * Stores the response grid as one flat array of owned sample vectors, with a separate flag array
 * for the measured directions of azimuths 0 to 180. Storing and fetching both copy samples and
 * check their indices before computing a flat position. Storing a response does not set its flag;
 * that takes its own call. Nothing here locks, so filling must end before other threads read.
 */
#include "engine/hrtf/Hrtf.h"

#include <algorithm>

namespace
{
bool InGrid(int elevationIndex, int azimuth)
{
    return elevationIndex >= 0 && elevationIndex < kHrtfElevations && azimuth >= 0 && azimuth < kHrtfAzimuths;
}

constexpr int kFileAzimuths = kHrtfLastFileAzimuth + 1;
}

HRTF::HRTF(double dataSampleRate)
    : mSlots(static_cast<size_t>(kHrtfElevations * kHrtfAzimuths * kHrtfEars)),
      mDataSampleRate(dataSampleRate),
      mMeasured(static_cast<size_t>(kHrtfElevations * kFileAzimuths), false)
{
}

HRTF::~HRTF() = default;

// Ear varies fastest, then azimuth: elevation index 4, azimuth 30, ear 1 gives (4 * 360 + 30) * 2
// + 1 = 2941. Callers check ranges first, since azimuth 360 would land on the next elevation's
// azimuth 0.
int HRTF::SlotIndex(int elevationIndex, int azimuth, int ear)
{
    return (elevationIndex * kHrtfAzimuths + azimuth) * kHrtfEars + ear;
}

const HRTF::Response* HRTF::Slot(int elevationIndex, int azimuth, int ear) const
{
    if (!InGrid(elevationIndex, azimuth) || ear < 0 || ear >= kHrtfEars)
        return nullptr;
    return mSlots[static_cast<size_t>(SlotIndex(elevationIndex, azimuth, ear))].get();
}

void HRTF::StoreResponse(const SampleBuf& buffer, int elevationIndex, int azimuth, int ear)
{
    if (!InGrid(elevationIndex, azimuth) || ear < 0 || ear >= kHrtfEars)
        return;
    const double* first = buffer.Data();
    // A buffer without data still fills the slot with a zero-length response, which a fetch
    // reports as found.
    auto copy = first ? std::make_unique<Response>(first, first + buffer.Size()) : std::make_unique<Response>();
    // Only ever grows, so it still bounds every slot after a shorter response replaces a longer
    // one.
    mLongest = std::max(mLongest, static_cast<int>(copy->size()));
    mSlots[static_cast<size_t>(SlotIndex(elevationIndex, azimuth, ear))] = std::move(copy);
}

bool HRTF::FetchResponse(SampleBuf& out, int elevationIndex, int azimuth, int ear) const
{
    const Response* slot = Slot(elevationIndex, azimuth, ear);
    if (!slot)
        return false;
    out.Assign(slot->data(), static_cast<int>(slot->size()));
    return true;
}

void HRTF::MarkMeasured(int elevationIndex, int azimuth)
{
    // Rows here are 181 wide, not 360, so a mirrored azimuth such as 270 must be dropped or it
    // would flag the next elevation.
    if (elevationIndex >= 0 && elevationIndex < kHrtfElevations && azimuth >= 0 && azimuth < kFileAzimuths)
        mMeasured[static_cast<size_t>(elevationIndex) * kFileAzimuths + static_cast<size_t>(azimuth)] = true;
}

bool HRTF::IsMeasured(int elevationIndex, int azimuth) const
{
    if (elevationIndex < 0 || elevationIndex >= kHrtfElevations || azimuth < 0 || azimuth >= kFileAzimuths)
        return false;
    return mMeasured[static_cast<size_t>(elevationIndex) * kFileAzimuths + static_cast<size_t>(azimuth)];
}

// Counts flags rather than distinct points, so the overhead row can add up to 181.
int HRTF::MeasuredDirections() const
{
    int count = 0;
    for (int i = 0; i < kHrtfElevations; ++i)
        count += MeasuredDirections(i);
    return count;
}

int HRTF::MeasuredDirections(int elevationIndex) const
{
    int count = 0;
    for (int a = 0; a < kFileAzimuths; ++a)
        count += IsMeasured(elevationIndex, a) ? 1 : 0;
    return count;
}
