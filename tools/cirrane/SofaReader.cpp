/*
 * Reads a SOFA file through libmysofa and turns it into a MeasuredSet at the requested rate.
 * ReadSofaSet loads and validates the set, works out which receiver is the left ear, resamples if
 * needed, and converts each measurement's direction and pair of responses. CheckLayout has to pass
 * before the other steps, since they index the library's flat arrays without further size checks.
 * Receiver delays become leading zeros in the responses.
 */
#include "tools/cirrane/SofaReader.h"

#include <mysofa.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr double kPi = 3.141592653589793;

struct SofaFree
{
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};
using SofaPtr = std::unique_ptr<MYSOFA_HRTF, SofaFree>;

// Gives an empty string for a missing attribute, so a set without a convention or data type fails
// the comparison in CheckLayout.
std::string Attribute(MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    for (MYSOFA_ATTRIBUTE* a = attributes; a; a = a->next)
        if (a->name && a->value && std::strcmp(a->name, name) == 0)
            return a->value;
    return {};
}

// Positions without a Type attribute count as cartesian.
bool IsSpherical(const MYSOFA_ARRAY& array) { return Attribute(array.attributes, "Type") == "spherical"; }

// A position triplet as cartesian metres; spherical ones are (azimuth, elevation, radius) in degrees.
void ToCartesian(const MYSOFA_ARRAY& array, const float* p, double xyz[3])
{
    if (!IsSpherical(array))
    {
        for (int c = 0; c < 3; ++c)
            xyz[c] = p[c];
        return;
    }
    // x points to the front, y to the left and z up: (90, 0, 1) becomes (0, 1, 0), one metre to
    // the left.
    const double az = p[0] * kPi / 180.0, el = p[1] * kPi / 180.0, r = p[2];
    xyz[0] = r * std::cos(el) * std::cos(az);
    xyz[1] = r * std::cos(el) * std::sin(az);
    xyz[2] = r * std::sin(el);
}

// Azimuth (SOFA's, counter-clockwise) and elevation in degrees and distance in
// metres of a source position; false for a position at the centre or not a number.
bool SourceDirection(const MYSOFA_ARRAY& array, const float* p, double& azimuth, double& elevation, double& distance)
{
    if (IsSpherical(array))
    {
        azimuth = p[0];
        elevation = p[1];
        distance = p[2];
    }
    else
    {
        distance = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        // The clamp keeps a rounding error just beyond 1 from making asin return NaN.
        elevation = distance > 0.0 ? std::asin(std::clamp(p[2] / distance, -1.0, 1.0)) * 180.0 / kPi : 0.0;
        azimuth = std::atan2(double(p[1]), double(p[0])) * 180.0 / kPi;
    }
    // The comparisons are false for NaN, so a NaN distance or elevation is refused as well.
    return distance > 0.0 && std::isfinite(azimuth) && elevation >= -90.0 && elevation <= 90.0;
}

// SOFA azimuth, counter-clockwise (90 is left), to the data convention, clockwise.
double ClockwiseAzimuth(double counterClockwise)
{
    // 90 becomes 270 and -90 becomes 90. An input of 400 gives -40, which the next step lifts to
    // 320; the last line keeps rounding from returning 360, which Measurement excludes.
    double a = std::fmod(360.0 - counterClockwise, 360.0);
    if (a < 0.0)
        a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

std::string LibraryError(const char* what, int code) { return std::string(what) + " (libmysofa error " + std::to_string(code) + ")"; }

bool CheckLayout(MYSOFA_HRTF& h, std::string& error)
{
    if (Attribute(h.attributes, "SOFAConventions") != "SimpleFreeFieldHRIR" || Attribute(h.attributes, "DataType") != "FIR")
    {
        error = "not a SimpleFreeFieldHRIR set of FIR filters (convention '" + Attribute(h.attributes, "SOFAConventions") + "')";
        return false;
    }
    // These sizes are what the later pointer arithmetic relies on: responses stored as M x R x N,
    // one position triplet per measurement and two receiver triplets.
    if (h.R != 2 || h.M == 0 || h.N == 0 || h.DataIR.elements != h.M * h.R * h.N || h.SourcePosition.elements != 3 * h.M ||
        h.ReceiverPosition.elements < 6 || h.DataSamplingRate.elements < 1)
    {
        error = "unsupported layout: needs 2 receivers and one response per measurement and receiver";
        return false;
    }
    const double rate = h.DataSamplingRate.values[0];
    // Written as a negation so that NaN is refused too.
    if (!(rate >= 1000.0 && rate <= 1e6))
    {
        error = "implausible sample rate " + std::to_string(rate) + " Hz";
        return false;
    }
    if (h.ListenerView.elements >= 3)
    {
        double view[3];
        ToCartesian(h.ListenerView, h.ListenerView.values, view);
        const double norm = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
        // The x component over the length is the cosine of the angle to +x, and up to 1 degree is
        // tolerated: (1, 0.01, 0) is about 0.6 degrees off and passes, (1, 0.05, 0) is about 2.9
        // and fails. A set without a view is taken to face +x.
        if (!(norm > 0.0) || view[0] / norm < std::cos(1.0 * kPi / 180.0))
        {
            error = "the listener does not face along +x; such sets are not supported";
            return false;
        }
    }
    return true;
}

// Receiver index of the left ear (positive y in SOFA's frame), -1 when the two cannot be told apart.
int LeftReceiver(const MYSOFA_HRTF& h)
{
    double a[3], b[3];
    ToCartesian(h.ReceiverPosition, h.ReceiverPosition.values, a);
    ToCartesian(h.ReceiverPosition, h.ReceiverPosition.values + 3, b);
    // The two must lie strictly on opposite sides; a receiver on the centre line gives -1.
    if (a[1] > 0.0 && b[1] < 0.0)
        return 0;
    if (b[1] > 0.0 && a[1] < 0.0)
        return 1;
    return -1;
}

// Delay in samples of measurement m at receiver r (Data.Delay is I x R or M x R).
double DelayOf(const MYSOFA_HRTF& h, const std::vector<float>& delays, unsigned m, unsigned r)
{
    // One delay per measurement and receiver, or one per receiver shared by all measurements; any
    // other count means no delay.
    if (delays.size() == static_cast<size_t>(h.M) * h.R)
        return delays[m * h.R + r];
    if (delays.size() == h.R)
        return delays[r];
    return 0.0;
}
}

// On failure error begins with the path, and set may already hold some of the measurements, so use
// it only when this returns true.
bool ReadSofaSet(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    // Opened just to get the system's reason for an unreadable file, which is clearer than a
    // library code.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe)
    {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(probe);

    int code = 0;
    SofaPtr h(mysofa_load(path.c_str(), &code));
    if (!h || code != MYSOFA_OK)
    {
        error = path + ": " + LibraryError("not a readable SOFA file", code);
        return false;
    }
    if ((code = mysofa_check(h.get())) != MYSOFA_OK)
    {
        error = path + ": " + LibraryError("not a valid SOFA HRTF set", code);
        return false;
    }
    if (!CheckLayout(*h, error))
    {
        error = path + ": " + error;
        return false;
    }
    const int left = LeftReceiver(*h);
    if (left < 0)
    {
        error = path + ": cannot tell the left ear from the right (receivers not on either side of the head)";
        return false;
    }

    // Rate and delays are copied before resampling, which changes the set in place. The delays
    // stay in samples at the source rate and are scaled once, by delayScale.
    const double sourceRate = h->DataSamplingRate.values[0];
    std::vector<float> delays(h->DataDelay.values, h->DataDelay.values + h->DataDelay.elements);
    for (float d : delays)
        if (!(d >= 0.0f && d < 1e5f))
        {
            error = path + ": unsupported receiver delay " + std::to_string(d);
            return false;
        }
    if (sourceRate != sampleRate && (code = mysofa_resample(h.get(), static_cast<float>(sampleRate))) != MYSOFA_OK)
    {
        error = path + ": " + LibraryError("cannot resample the set", code);
        return false;
    }
    const double delayScale = sampleRate / sourceRate;

    set.sampleRate = sampleRate;
    set.measurements.clear();
    set.measurements.reserve(h->M);
    for (unsigned m = 0; m < h->M; ++m)
    {
        Measurement out;
        double azimuth = 0.0;
        if (!SourceDirection(h->SourcePosition, h->SourcePosition.values + 3 * m, azimuth, out.elevation, out.distance))
        {
            error = path + ": measurement " + std::to_string(m) + " has no usable direction";
            return false;
        }
        out.azimuth = ClockwiseAzimuth(azimuth);
        for (unsigned r = 0; r < 2; ++r)
        {
            // Receivers may come in either order; ear[0] always gets the left one.
            const int ear = static_cast<int>(r) == left ? 0 : 1;
            // Rounded to whole samples: a delay of 100 at 44100 Hz is 108.8 at 48000 Hz, so 109
            // zeros.
            const auto lead = static_cast<size_t>(std::lround(DelayOf(*h, delays, m, r) * delayScale));
            // N is read after resampling, which changes the response length.
            const float* ir = h->DataIR.values + (static_cast<size_t>(m) * h->R + r) * h->N;
            std::vector<double>& response = out.ear[ear];
            response.assign(lead, 0.0);
            response.insert(response.end(), ir, ir + h->N);
        }
        // Different delays give different lengths: with N of 256 and leads of 10 and 25, the ears
        // have 266 and 281 samples and both end up with 281. Lengths are evened out within a
        // measurement, not across the set.
        const size_t n = std::max(out.ear[0].size(), out.ear[1].size());
        out.ear[0].resize(n, 0.0);
        out.ear[1].resize(n, 0.0);
        set.measurements.push_back(std::move(out));
    }
    return true;
}
