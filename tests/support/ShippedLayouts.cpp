/*
 * Derives measurement layouts for tests from the shipped response set. Load copies the whole grid
 * of responses into mSlots and notes the measured directions in mFiles. Layout then picks
 * directions for the requested kind, and Response interpolates each one from the grid. Directions
 * here use the data's azimuth, which grows to the right, and are converted to SOFA's, which grows
 * to the left, when a measurement is written. The measurements, source and label lists of a layout
 * run in parallel, one entry per direction.
 */
#include "tests/support/ShippedLayouts.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"

namespace
{
constexpr double kDistance = 1.4;  // metres, the shipped set's measuring distance
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kRate48k = 48000.0;
constexpr size_t kTaps48k = 256;
constexpr int kFibonacciDirections = 3000;
constexpr double kFibonacciLowest = -40.0;
constexpr double kRotation = 3.0;

// Brings an angle into 0 up to but not including 360: -90 becomes 270 and 720 becomes 0.
double Wrap360(double degrees)
{
    // A tiny negative remainder rounds up to 360 itself; + 0.0 turns -0 into 0.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped >= 360.0 ? 0.0 : wrapped + 0.0;
}

// Ears vary fastest, then azimuths, then elevations. With elevationIndex equal to kHrtfElevations
// and the rest 0 it gives the total number of slots, which Load uses as the size.
size_t SlotIndex(int elevationIndex, int azimuth, int ear)
{
    return (static_cast<size_t>(elevationIndex) * kHrtfAzimuths + static_cast<size_t>(azimuth)) * kHrtfEars +
           static_cast<size_t>(ear);
}

// Azimuth 0 would mirror to 360, the same direction again, so it is kept single, as is the last
// file azimuth.
bool IsMirrored(double azimuth)
{
    return azimuth != 0.0 && azimuth != kHrtfLastFileAzimuth;
}

// One soxr resampler from 44100 to 48000 Hz, cleared between responses so
// its filter is designed once.
class Resampler48k
{
public:
    Resampler48k()
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        mSoxr = soxr_create(kHrtfDataSampleRate, kRate48k, 1, &error, &io, &quality, nullptr);
        if (error)
            mSoxr = nullptr;
    }
    ~Resampler48k() { soxr_delete(mSoxr); }
    // The object owns the soxr handle; a copy would delete it twice.
    Resampler48k(const Resampler48k&) = delete;
    Resampler48k& operator=(const Resampler48k&) = delete;

    // in at 44100 Hz as kTaps48k samples at 48000 Hz: soxr's whole output,
    // its filter delay removed and as long as in lasts (139 samples for
    // 128), then zeros. Empty when soxr fails.
    std::vector<double> Resample(const std::vector<double>& in)
    {
        std::vector<double> out(kTaps48k, 0.0);
        // The previous response ended with a flush, so the stream must be cleared before it can
        // take new input.
        if (!mSoxr || soxr_clear(mSoxr))
            return {};
        size_t used = 0;
        size_t done = 0;
        while (used < in.size())
        {
            // soxr may take only part of the input or write nothing yet, so both positions advance
            // by what it reports.
            size_t consumed = 0;
            size_t produced = 0;
            if (soxr_process(mSoxr, in.data() + used, in.size() - used, &consumed, out.data() + done, out.size() - done,
                             &produced))
                return {};
            used += consumed;
            done += produced;
        }
        // No input: soxr flushes what its filter holds.
        while (done < out.size())
        {
            size_t produced = 0;
            if (soxr_process(mSoxr, nullptr, 0, nullptr, out.data() + done, out.size() - done, &produced))
                return {};
            // Nothing more is held back; the rest of out keeps the zeros it was created with.
            if (produced == 0)
                break;
            done += produced;
        }
        return out;
    }

private:
    soxr_t mSoxr = nullptr;
};
}

// The two conventions turn in opposite directions: 90 (right) becomes 270, and 0 stays 0. The
// mapping is its own inverse, so DataAzimuth uses the same formula.
double SofaAzimuth(double dataAzimuth)
{
    return Wrap360(360.0 - dataAzimuth);
}

double DataAzimuth(double sofaAzimuth)
{
    return Wrap360(360.0 - sofaAzimuth);
}

const std::vector<ShippedLayoutKind>& AllShippedLayouts()
{
    static const std::vector<ShippedLayoutKind> kinds = {
        ShippedLayoutKind::Full,         ShippedLayoutKind::Steps1550,
        ShippedLayoutKind::Elevations20, ShippedLayoutKind::InterauralPolar,
        ShippedLayoutKind::Fibonacci,    ShippedLayoutKind::Horizontal,
        ShippedLayoutKind::NoFront,      ShippedLayoutKind::Rotated3,
        ShippedLayoutKind::Rate48k,
    };
    return kinds;
}

// Fails with a null pointer and a text in error when the set reports damage or when any slot is
// absent or has an unexpected length. Response can therefore rely on a complete grid of equally
// long responses.
std::unique_ptr<ShippedSet> ShippedSet::Load(const std::string& folder, std::string& error)
{
    const std::unique_ptr<HRTF> set = LoadHrtfSet(folder.c_str());
    if (!set->Damage().empty())
    {
        error = set->Damage();
        return nullptr;
    }
    std::unique_ptr<ShippedSet> shipped(new ShippedSet);
    shipped->mSlots.resize(SlotIndex(kHrtfElevations, 0, 0));
    SampleBuf slot;
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        for (int a = 0; a < kHrtfAzimuths; ++a)
        {
            for (int ear = 0; ear < kHrtfEars; ++ear)
            {
                if (!set->FetchResponse(slot, i, a, ear) || slot.Size() != kHrtfFileFrames)
                {
                    error = folder + ": no full grid of responses (elevation " +
                            std::to_string(HrtfElevationOfIndex(i)) + ", azimuth " + std::to_string(a) + ")";
                    return nullptr;
                }
                shipped->mSlots[SlotIndex(i, a, ear)].assign(slot.Data(), slot.Data() + slot.Size());
            }
            // The grid also holds slots that were not measured; only the measured ones count as
            // file directions.
            if (set->IsMeasured(i, a))
                shipped->mFiles.push_back({static_cast<double>(a), static_cast<double>(HrtfElevationOfIndex(i))});
        }
    }
    return shipped;
}

ShippedSet::~ShippedSet() = default;

// The indices are not checked and must lie within the grid. The reference points into this set and
// lasts no longer than it.
const std::vector<double>& ShippedSet::Slot(int elevationIndex, int azimuth, int ear) const
{
    return mSlots[SlotIndex(elevationIndex, azimuth, ear)];
}

// Bilinear interpolation between the four grid slots around the direction, sample by sample.
// Elevations outside the grid are clamped to its edge, while azimuths wrap around. A direction
// exactly on a grid point gives that slot's response unchanged.
std::vector<double> ShippedSet::Response(int ear, DataDirection direction) const
{
    const double lowest = HrtfElevationOfIndex(0);
    const double highest = HrtfElevationOfIndex(kHrtfElevations - 1);
    const double elevation = std::clamp(direction.elevation, lowest, highest);
    // The cap keeps e0 + 1 inside the grid: at the highest elevation e0 is the last but one and u
    // is 1. Three degrees above the lowest, e0 is 0 and u is 0.3.
    const int e0 = std::min(static_cast<int>(std::floor((elevation - lowest) / 10.0)), kHrtfElevations - 2);
    const double u = (elevation - HrtfElevationOfIndex(e0)) / 10.0;
    const double azimuth = Wrap360(direction.azimuth);
    const int a0 = std::min(static_cast<int>(std::floor(azimuth)), kHrtfAzimuths - 1);
    // The neighbour of the last azimuth is azimuth 0. For 12.25 degrees a0 is 12, a1 is 13 and v
    // is 0.25.
    const int a1 = (a0 + 1) % kHrtfAzimuths;
    const double v = azimuth - a0;

    const std::vector<double>& c0 = Slot(e0, a0, ear);
    const std::vector<double>& c1 = Slot(e0, a1, ear);
    const std::vector<double>& c2 = Slot(e0 + 1, a0, ear);
    const std::vector<double>& c3 = Slot(e0 + 1, a1, ear);
    std::vector<double> out(c0.size());
    for (size_t k = 0; k < out.size(); ++k)
    {
        // low and high are the two azimuths a0 and a1, each already blended over elevation by u; v
        // then blends between them.
        const double low = c0[k] * (1.0 - u) + c2[k] * u;
        const double high = c1[k] * (1.0 - u) + c3[k] * u;
        out[k] = low * (1.0 - v) + high * v;
    }
    return out;
}

ShippedLayout ShippedSet::Layout(ShippedLayoutKind kind) const
{
    ShippedLayout layout;
    layout.sofa.sampleRate = kHrtfDataSampleRate;
    // source chooses the response and label is the direction written to the measurement. They
    // differ only where a layout mislabels on purpose.
    auto add = [&](DataDirection source, DataDirection label) {
        SofaMeasurementSpec m;
        m.azimuth = SofaAzimuth(label.azimuth);
        m.elevation = label.elevation;
        m.distance = kDistance;
        for (int ear = 0; ear < 2; ++ear)
            m.ir[ear] = Response(ear, source);
        layout.sofa.measurements.push_back(std::move(m));
        layout.source.push_back(source);
        layout.label.push_back(label);
    };
    // The files' directions and their mirror images, those that keep passes.
    auto addFull = [&](auto keeps) {
        for (const DataDirection& d : mFiles)
        {
            if (keeps(d))
                add(d, d);
            const DataDirection mirror = {360.0 - d.azimuth, d.elevation};
            if (IsMirrored(d.azimuth) && keeps(mirror))
                add(mirror, mirror);
        }
    };

    switch (kind)
    {
    case ShippedLayoutKind::Full:
        layout.name = "full";
        addFull([](const DataDirection&) { return true; });
        break;
    case ShippedLayoutKind::Steps1550:
        layout.name = "steps1550";
        // Rings every 5 degrees from -30 to 80 elevation, 5 degrees apart up
        // to 70, then 15 (at 75) and 30 (at 80) as the rings shrink.
        for (int e = -30; e <= 80; e += 5)
        {
            // That makes 21 rings of 72 directions, one of 24 and one of 12, 1548 in all.
            const int step = e <= 70 ? 5 : e == 75 ? 15 : 30;
            for (int a = 0; a < 360; a += step)
                add({static_cast<double>(a), static_cast<double>(e)}, {static_cast<double>(a), static_cast<double>(e)});
        }
        break;
    case ShippedLayoutKind::Elevations20:
        layout.name = "elevations20";
        // Keeps -40, -20, 0 and so on up to 80: for 10 the remainder of 50 by 20 is 10, so it is
        // dropped. The exact comparison works because file elevations are whole degrees.
        addFull(
            [](const DataDirection& d) { return d.elevation <= 80.0 && std::fmod(d.elevation + 40.0, 20.0) == 0.0; });
        break;
    case ShippedLayoutKind::InterauralPolar:
    {
        layout.name = "interaural-polar";
        layout.sofa.cartesian = true;
        // Lateral angle positive to the right; polar angle 0 in front, 90
        // overhead, 180 behind. At ±90 lateral every polar angle is one
        // direction, measured once.
        for (int lateral = -90; lateral <= 90; lateral += 10)
        {
            // 17 lateral angles with 50 polar angles each plus the two poles give 852 directions.
            // The polar angles run from -45 to 230.625.
            const int polars = std::abs(lateral) == 90 ? 1 : 50;
            for (int k = 0; k < polars; ++k)
            {
                const double polar = -45.0 + 5.625 * k;
                const double x = std::cos(lateral * kDegree) * std::cos(polar * kDegree);
                const double y = -std::sin(lateral * kDegree);  // SOFA's y is to the left
                const double z = std::cos(lateral * kDegree) * std::sin(polar * kDegree);
                // Rounding could push z just past 1, where asin gives NaN, hence the clamp. A
                // direction below the grid keeps its own label, while Response uses the lowest
                // elevation.
                const DataDirection d = {DataAzimuth(std::atan2(y, x) / kDegree),
                                         std::asin(std::clamp(z, -1.0, 1.0)) / kDegree};
                add(d, d);
            }
        }
        break;
    }
    case ShippedLayoutKind::Fibonacci:
    {
        layout.name = "fibonacci";
        // Equal areas: heights evenly spaced over the cap above the lowest
        // elevation, azimuths a golden angle apart.
        const double golden = 180.0 * (3.0 - std::sqrt(5.0));
        const double zLow = std::sin(kFibonacciLowest * kDegree);
        for (int i = 0; i < kFibonacciDirections; ++i)
        {
            // The half step keeps z strictly between zLow and 1, within asin's domain; the first
            // height is about -0.6425, just above zLow at -0.6428.
            const double z = zLow + (1.0 - zLow) * (i + 0.5) / kFibonacciDirections;
            // The golden angle is about 137.51 degrees, so index 3 gives 412.52, wrapped to 52.52.
            const DataDirection d = {Wrap360(golden * i), std::asin(z) / kDegree};
            add(d, d);
        }
        break;
    }
    case ShippedLayoutKind::Horizontal:
        layout.name = "horizontal";
        for (int a = 0; a < 360; a += 5)
            add({static_cast<double>(a), 0.0}, {static_cast<double>(a), 0.0});
        break;
    case ShippedLayoutKind::NoFront:
        layout.name = "no-front";
        // Drops azimuth 0 at every elevation, not only straight ahead.
        addFull([](const DataDirection& d) { return d.azimuth != 0.0; });
        break;
    case ShippedLayoutKind::Rotated3:
        layout.name = "rotated3";
        addFull([](const DataDirection&) { return true; });
        for (size_t m = 0; m < layout.label.size(); ++m)
        {
            // Only the labels turn; the responses and source stay. A response from 90 is labelled
            // 93, and one from 359 is labelled 2. The SOFA azimuth was written from the old label,
            // so it has to be computed again.
            layout.label[m].azimuth = Wrap360(layout.source[m].azimuth + kRotation);
            layout.sofa.measurements[m].azimuth = SofaAzimuth(layout.label[m].azimuth);
        }
        break;
    case ShippedLayoutKind::Rate48k:
    {
        layout.name = "48k";
        addFull([](const DataDirection&) { return true; });
        // The stated rate and the samples must change together, or the responses would be read at
        // the wrong speed.
        layout.sofa.sampleRate = kRate48k;
        // One resampler serves all responses of the layout. An ear whose resampling failed ends up
        // empty.
        Resampler48k resampler;
        for (SofaMeasurementSpec& m : layout.sofa.measurements)
            for (std::vector<double>& ear : m.ir)
                ear = resampler.Resample(ear);
        break;
    }
    }
    return layout;
}
