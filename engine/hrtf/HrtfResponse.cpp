// Direction response synthesis: bilinear interpolation between grid slots and
// placement of the result at the head model's delay.
#include <algorithm>
#include <cmath>

#include "engine/hrtf/Hrtf.h"

namespace
{
constexpr double kOnsetThreshold = 0.002;
// Beyond this the elevation and azimuth neighbours are clamped or missing
// anyway; keeps the double-to-int conversions defined.
constexpr double kAngleLimit = 1e6;

int ClampElevationIndex(int e)
{
    return std::clamp(e, 0, kHrtfElevations - 1);
}

int WrapAzimuth(int a)
{
    if (a < 0)
        a += kHrtfAzimuths;
    if (a >= kHrtfAzimuths)
        a -= kHrtfAzimuths;
    return a;
}
}

bool HRTF::BuildResponse(SampleBuf& out, int ear, int length, double E, double A, double delay) const
{
    SampleBuf mix;
    return BuildResponse(out, mix, ear, length, E, A, delay);
}

bool HRTF::BuildResponse(SampleBuf& out, SampleBuf& mix, int ear, int length, double E, double A, double delay) const
{
    if (!(std::fabs(E) < kAngleLimit) || !(std::fabs(A) < kAngleLimit))
        return false;

    const int q = static_cast<int>(std::round(40.0 + E));
    const int e[2] = {ClampElevationIndex(q / 10), ClampElevationIndex(q / 10 + 1)};
    const int a0 = static_cast<int>(A);
    const int a[2] = {WrapAzimuth(a0), WrapAzimuth(a0 + 1)};

    // corner[2k + h]: elevation e[k], azimuth searched from a[h] downward (h 0)
    // or upward (h 1) without wrapping.
    const Response* corner[4] = {};
    int foundAzimuth[2] = {0, 0};
    for (int h = 0; h < 2; ++h)
    {
        const int step = h == 0 ? -1 : 1;
        for (int k = 0; k < 2; ++k)
        {
            int az = a[h];
            const Response* found = nullptr;
            for (; az >= 0 && az < kHrtfAzimuths; az += step)
                if ((found = Slot(e[k], az, ear)))
                    break;
            if (!found)
                return false;
            corner[2 * k + h] = found;
            if (k == 1)
                foundAzimuth[h] = az;
        }
    }

    const int n = static_cast<int>(corner[0]->size());
    for (const Response* c : corner)
        if (static_cast<int>(c->size()) != n)
            return false;  // slots of unequal length cannot be interpolated

    const double el0 = HrtfElevationOfIndex(e[0]);
    const double el1 = HrtfElevationOfIndex(e[1]);
    const double u = e[0] == e[1] ? 0.0 : (E - el0) / (el1 - el0);
    const double z0 = foundAzimuth[0];
    double z1 = foundAzimuth[1];
    if (z0 > z1)
        z1 += kHrtfAzimuths;  // the pair straddles 359 and 0
    const double v = foundAzimuth[0] == foundAzimuth[1] ? 0.0 : (A - z0) / (z1 - z0);

    mix.Resize(n, false);
    if (mix.Size() != n)
        return false;
    const double* c0 = corner[0]->data();
    const double* c1 = corner[1]->data();
    const double* c2 = corner[2]->data();
    const double* c3 = corner[3]->data();
    double* m = mix.Data();
    // The arithmetic of BilerpBuffers: along elevation at each azimuth, then along azimuth.
    for (int i = 0; i < n; ++i)
    {
        const double low = c0[i] * (1.0 - u) + c2[i] * u;
        const double high = c1[i] * (1.0 - u) + c3[i] * u;
        m[i] = low * (1.0 - v) + high * v;
    }
    PlaceWithDelay(out, mix, length, delay);
    return true;
}

void HRTF::PlaceWithDelay(SampleBuf& out, const SampleBuf& response, int length, double delay) const
{
    length = std::max(length, 0);
    out.Resize(length, false);  // keeps the storage a resampled response grew to
    if (out.Size() != length)
        return;
    ClearSamples(out);

    const int n = response.Size();
    int onset = 0;
    while (onset < n && std::fabs(response[onset]) < kOnsetThreshold)
        ++onset;
    if (onset == n)
        onset = 0;
    const int start = std::max(onset - 1, 0);
    if (start >= n)
        return;

    // Samples that would land before 0 (a negative delay) or past the end are dropped.
    const double shift = std::trunc(mDataSampleRate * delay);
    if (!(std::fabs(shift) < length + static_cast<double>(n)))
        return;
    const int d = static_cast<int>(shift);
    const int first = std::max(start, start - d);
    const int last = std::min(n, start + length - d);
    for (int j = first; j < last; ++j)
        out[d + (j - start)] = response[j];
}
