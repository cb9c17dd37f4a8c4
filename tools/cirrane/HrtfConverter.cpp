#include "tools/cirrane/HrtfConverter.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/hrtf/Hrtf.h"

namespace
{
constexpr double kPi = 3.141592653589793;
// The engine doubles the convolved signal.
constexpr double kEngineGain = 2.0;
constexpr double kOnsetFraction = 0.1;  // of the pair's peak

struct Candidate
{
    int source = -1;
    double offset = 0.0;        // degrees
    double distanceMiss = 0.0;  // metres from the usual 1.4 m
};

double AngleBetween(double el0, double az0, double el1, double az1)
{
    const double d = kPi / 180.0;
    const double c =
        std::sin(el0 * d) * std::sin(el1 * d) + std::cos(el0 * d) * std::cos(el1 * d) * std::cos((az0 - az1) * d);
    return std::acos(std::clamp(c, -1.0, 1.0)) / d;
}

// Grid slot (elevation index, file azimuth) a measurement serves, false when none.
bool GridSlot(const Measurement& m, int& elevationIndex, int& azimuth)
{
    elevationIndex = static_cast<int>(std::lround((m.elevation + 40.0) / 10.0));
    if (elevationIndex < 0 || elevationIndex >= kHrtfElevations ||
        std::fabs(m.elevation - HrtfElevationOfIndex(elevationIndex)) > kElevationToleranceDegrees)
        return false;
    if (elevationIndex == kHrtfElevations - 1)
    {
        azimuth = 0;  // overhead every azimuth is the same direction
        return true;
    }
    azimuth = static_cast<int>(std::lround(m.azimuth)) % kHrtfAzimuths;
    return azimuth <= kHrtfLastFileAzimuth;
}

std::string Coverage(const std::map<std::pair<int, int>, Candidate>& chosen)
{
    std::string missing;
    for (const std::string& piece : MissingHrtfCoverage([&chosen](int i, int a) { return chosen.count({i, a}) > 0; }))
        missing += (missing.empty() ? "" : "; ") + piece;
    return missing;
}

// 128 taps from a few before the pair's earliest onset, with a raised-cosine fade at the end.
bool WindowPair(const Measurement& m, std::array<std::vector<double>, 2>& taps)
{
    double peak = 0.0;
    for (const auto& ear : m.ear)
        for (double x : ear)
        {
            if (!std::isfinite(x))
                return false;
            peak = std::max(peak, std::fabs(x));
        }
    if (!(peak > 0.0))
        return false;
    size_t onset = m.ear[0].size();
    for (const auto& ear : m.ear)
        for (size_t k = 0; k < ear.size() && k < onset; ++k)
            if (std::fabs(ear[k]) >= kOnsetFraction * peak)
            {
                onset = k;
                break;
            }
    const size_t start = onset > static_cast<size_t>(kLeadTaps) ? onset - kLeadTaps : 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        taps[ch].assign(kDataTaps, 0.0);
        for (int j = 0; j < kDataTaps && start + j < m.ear[ch].size(); ++j)
            taps[ch][j] = m.ear[ch][start + j];
        for (int j = 0; j < kFadeTaps; ++j)
            taps[ch][kDataTaps - kFadeTaps + j] *= 0.5 * (1.0 + std::cos(kPi * (j + 1) / (kFadeTaps + 1)));
    }
    return true;
}

double Energy(const std::vector<double>& x)
{
    double e = 0.0;
    for (double s : x)
        e += s * s;
    return e;
}
}

bool ConvertMeasuredSet(const MeasuredSet& set, ConvertedSet& out, std::string& error)
{
    if (set.sampleRate != kHrtfDataSampleRate)
    {
        error = "the set is at " + std::to_string(set.sampleRate) + " Hz, not 44100 Hz";
        return false;
    }
    // The nearest measurement for each file: smallest angle, then distance closest to 1.4 m.
    std::map<std::pair<int, int>, Candidate> chosen;
    for (size_t s = 0; s < set.measurements.size(); ++s)
    {
        const Measurement& m = set.measurements[s];
        int i = 0, a = 0;
        if (!GridSlot(m, i, a))
            continue;
        const double offset = i == kHrtfElevations - 1
                                  ? 90.0 - m.elevation
                                  : AngleBetween(HrtfElevationOfIndex(i), a, m.elevation, m.azimuth);
        const Candidate c{static_cast<int>(s), offset, std::fabs(m.distance - 1.4)};
        auto [it, fresh] = chosen.try_emplace({i, a}, c);
        if (!fresh && (c.offset < it->second.offset ||
                       (c.offset == it->second.offset && c.distanceMiss < it->second.distanceMiss)))
            it->second = c;
    }
    if (const std::string missing = Coverage(chosen); !missing.empty())
    {
        error = "the set covers too little of the grid: " + missing;
        return false;
    }

    std::map<std::pair<int, int>, std::array<std::vector<double>, 2>> windowed;
    out = ConvertedSet();
    for (const auto& [slot, c] : chosen)
    {
        if (!WindowPair(set.measurements[static_cast<size_t>(c.source)], windowed[slot]))
        {
            error = "silent or invalid response at elevation " + std::to_string(HrtfElevationOfIndex(slot.first)) +
                    " azimuth " + std::to_string(slot.second);
            return false;
        }
        out.worstOffsetDegrees = std::max(out.worstOffsetDegrees, c.offset);
    }

    // Mean energy per grid slot as the loader fills the grid: an azimuth without
    // a file repeats the one below it, and 1 to 179 stand twice (mirrored).
    double total = 0.0;
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        double pair = 0.0;
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
        {
            if (const auto it = windowed.find({i, a}); it != windowed.end())
                pair = Energy(it->second[0]) + Energy(it->second[1]);
            total += pair * (a == 0 || a == kHrtfLastFileAzimuth ? 1 : 2);
        }
    }
    const double meanEnergy = total / (kHrtfElevations * kHrtfAzimuths * kHrtfEars);
    out.levelScale = 1.0 / (kEngineGain * std::sqrt(meanEnergy));

    double peak = 0.0;
    DataFile worst;
    for (const auto& [slot, c] : chosen)
    {
        DataFile file;
        file.elevation = HrtfElevationOfIndex(slot.first);
        file.azimuth = slot.second;
        file.source = c.source;
        const auto& taps = windowed[slot];
        for (int j = 0; j < kDataTaps; ++j)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double v = taps[ch][j] * out.levelScale * 32767.0;
                if (std::fabs(v) > peak)
                {
                    peak = std::fabs(v);
                    worst = file;
                }
                file.frames[2 * j + ch] = static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
            }
        out.files.push_back(file);
    }
    out.peakDbfs = 20.0 * std::log10(peak / 32767.0);
    if (std::lround(peak) > 32767)
    {
        error = "the set would clip at its calibrated level (peak " + std::to_string(out.peakDbfs) +
                " dBFS at elevation " + std::to_string(worst.elevation) + " azimuth " + std::to_string(worst.azimuth) +
                ")";
        return false;
    }
    return true;
}
