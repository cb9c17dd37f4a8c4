#include "tools/cirrane/SofaReader.h"

#include <mysofa.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/cirrane/SofaChildReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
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

std::string Attribute(MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    for (MYSOFA_ATTRIBUTE* a = attributes; a; a = a->next)
        if (a->name && a->value && std::strcmp(a->name, name) == 0)
            return a->value;
    return {};
}

bool IsSpherical(const MYSOFA_ARRAY& array)
{
    return Attribute(array.attributes, "Type") == "spherical";
}

// A position triplet as cartesian metres; spherical ones are (azimuth, elevation, radius) in degrees.
void ToCartesian(const MYSOFA_ARRAY& array, const float* p, double xyz[3])
{
    if (!IsSpherical(array))
    {
        for (int c = 0; c < 3; ++c)
            xyz[c] = p[c];
        return;
    }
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
        elevation = distance > 0.0 ? std::asin(std::clamp(p[2] / distance, -1.0, 1.0)) * 180.0 / kPi : 0.0;
        azimuth = std::atan2(double(p[1]), double(p[0])) * 180.0 / kPi;
    }
    return distance > 0.0 && std::isfinite(distance) && std::isfinite(azimuth) && elevation >= -90.0 &&
           elevation <= 90.0;
}

// SOFA azimuth, counter-clockwise (90 is left), to the data convention, clockwise.
double ClockwiseAzimuth(double counterClockwise)
{
    double a = std::fmod(360.0 - counterClockwise, 360.0);
    if (a < 0.0)
        a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

bool CheckLayout(MYSOFA_HRTF& h, std::string& error)
{
    if (Attribute(h.attributes, "SOFAConventions") != "SimpleFreeFieldHRIR" ||
        Attribute(h.attributes, "DataType") != "FIR")
    {
        error = "not a SimpleFreeFieldHRIR set of FIR filters (convention '" +
                Attribute(h.attributes, "SOFAConventions") + "')";
        return false;
    }
    // Products in 64 bits: the dimensions are the file's, up to 2^32 - 1 each.
    const uint64_t m = h.M, r = h.R, n = h.N;
    if (r != 2 || m == 0 || n == 0 || h.DataIR.elements != m * r * n || h.SourcePosition.elements != 3 * m ||
        h.ReceiverPosition.elements < 6 || h.DataSamplingRate.elements < 1 || !h.DataIR.values ||
        !h.SourcePosition.values || !h.ReceiverPosition.values || !h.DataSamplingRate.values ||
        (h.DataDelay.elements > 0 && !h.DataDelay.values))
    {
        error = "unsupported layout: needs 2 receivers and one response per measurement and receiver";
        return false;
    }
    if (m > kMaxSofaMeasurements)
    {
        error = std::to_string(m) + " measurements; at most " + std::to_string(kMaxSofaMeasurements) + " are supported";
        return false;
    }
    if (m * r * n > kMaxSofaSetSamples)
    {
        error = "responses of " + std::to_string(m * r * n) + " samples in all; at most " +
                std::to_string(kMaxSofaSetSamples) + " are supported";
        return false;
    }
    const double rate = h.DataSamplingRate.values[0];
    if (!(rate >= kMinSofaSampleRate && rate <= kMaxSofaSampleRate))
    {
        error = "unsupported sample rate " + std::to_string(rate) + " Hz (8000 to 384000 Hz are)";
        return false;
    }
    if (static_cast<double>(n) > kMaxSofaSeconds * rate)
    {
        error = "responses of " + std::to_string(n) + " samples are longer than 1 s";
        return false;
    }
    if (h.DataDelay.elements != 0 && h.DataDelay.elements != r && h.DataDelay.elements != m * r)
    {
        error = "unsupported layout: " + std::to_string(h.DataDelay.elements) + " delays for " + std::to_string(m) +
                " measurements";
        return false;
    }
    if (h.ListenerView.elements >= 3)
    {
        double view[3];
        ToCartesian(h.ListenerView, h.ListenerView.values, view);
        const double norm = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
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
    if (a[1] > 0.0 && b[1] < 0.0)
        return 0;
    if (b[1] > 0.0 && a[1] < 0.0)
        return 1;
    return -1;
}

// Delay in samples, at the file's rate, of measurement m at receiver r
// (Data.Delay is I x R or M x R; CheckLayout allows no other size).
double DelayOf(const std::vector<float>& delays, unsigned measurements, unsigned m, unsigned r)
{
    if (delays.size() == static_cast<size_t>(measurements) * 2)
        return delays[static_cast<size_t>(m) * 2 + r];
    if (delays.size() == 2)
        return delays[r];
    return 0.0;
}

// Leading zeros that a delay of `delay` samples at the file's rate becomes at the set's.
size_t LeadOf(double delay, double delayScale)
{
    return static_cast<size_t>(std::lround(delay * delayScale));
}

// Every delay 0 to 1 s, and the set built with them within kMaxSofaSetSamples
// (responses of `taps` samples at the set's rate, at most), before any of it is allocated.
bool CheckDelays(const MYSOFA_HRTF& h, const std::vector<float>& delays, double delayScale, uint64_t taps,
                 std::string& error)
{
    const double rate = h.DataSamplingRate.values[0];
    for (const double d : delays)
    {
        if (!(d >= 0.0 && d <= kMaxSofaSeconds * rate))
        {
            error = "unsupported receiver delay " + std::to_string(d) + " samples (0 to 1 s are supported)";
            return false;
        }
    }
    uint64_t total = 0;
    for (unsigned m = 0; m < h.M; ++m)
    {
        const uint64_t lead =
            std::max(LeadOf(DelayOf(delays, h.M, m, 0), delayScale), LeadOf(DelayOf(delays, h.M, m, 1), delayScale));
        total += 2 * (lead + taps);
        if (total > kMaxSofaSetSamples)
        {
            error = "the set with its delays applied would hold more than " + std::to_string(kMaxSofaSetSamples) +
                    " samples";
            return false;
        }
    }
    return true;
}

bool ReadLoaded(SofaPtr h, int code, const std::string& label, double sampleRate, MeasuredSet& set, std::string& error);
}

bool ReadSofaSet(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    if (SofaChildReadingEnabled())
        return ReadSofaSetInChild(path, sampleRate, set, error);
    return ReadSofaSetHere(path, sampleRate, set, error);
}

std::string SofaPathProblem(const std::string& path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || access(path.c_str(), R_OK) != 0)
        return "cannot read " + path + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return path + " is a folder, not a SOFA file";
    return {};
}

std::string DescribeSofaError(int code)
{
    struct Words
    {
        int code;
        const char* words;
    };
    static constexpr Words kWords[] = {
        {MYSOFA_INTERNAL_ERROR, "libmysofa failed on it (an internal error)"},
        {MYSOFA_INVALID_FORMAT, "not a SOFA file, or a damaged one"},
        {MYSOFA_UNSUPPORTED_FORMAT, "it uses a form of HDF5 that libmysofa cannot read"},
        {MYSOFA_NO_MEMORY, "not enough memory to read it"},
        {MYSOFA_READ_ERROR, "reading it failed"},
        {MYSOFA_INVALID_ATTRIBUTES, "its attributes are not those of a SOFA HRTF set"},
        {MYSOFA_INVALID_DIMENSIONS, "its dimensions are not those of a SOFA HRTF set"},
        {MYSOFA_INVALID_DIMENSION_LIST, "an array of it has the wrong dimensions"},
        {MYSOFA_INVALID_COORDINATE_TYPE, "a position has a coordinate type other than cartesian or spherical"},
        {MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED, "its emitter positions change with the measurement (not supported)"},
        {MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED,
         "its delays are neither one per receiver nor one per measurement and receiver"},
        {MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED, "it has more than one sample rate"},
        {MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED, "its receiver positions change with the measurement (not supported)"},
        {MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED, "its receiver positions are not cartesian (not supported)"},
        {MYSOFA_INVALID_RECEIVER_POSITIONS, "its receivers are not one on each side of the head"},
        {MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED, "its source positions are not one per measurement (not supported)"},
    };
    for (const Words& w : kWords)
        if (w.code == code)
            return w.words;
    return "libmysofa error " + std::to_string(code);
}

bool ReadSofaSetHere(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    if (error = SofaPathProblem(path); !error.empty())
        return false;
    int code = 0;
    SofaPtr h(mysofa_load(path.c_str(), &code));
    return ReadLoaded(std::move(h), code, path, sampleRate, set, error);
}

bool ReadSofaBytesHere(const void* data, size_t size, const std::string& label, double sampleRate, MeasuredSet& set,
                       std::string& error)
{
    int code = 0;
    SofaPtr h(mysofa_load_data(static_cast<const char*>(data), size, &code));
    return ReadLoaded(std::move(h), code, label, sampleRate, set, error);
}

bool ReadParsedSofa(MYSOFA_HRTF* parsed, const std::string& label, double sampleRate, MeasuredSet& set,
                    std::string& error)
{
    return ReadLoaded(SofaPtr(parsed), MYSOFA_OK, label, sampleRate, set, error);
}

namespace
{
bool ReadLoaded(SofaPtr h, int code, const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    set = MeasuredSet();
    if (!h || code != MYSOFA_OK)
    {
        error = path + ": " + DescribeSofaError(code != MYSOFA_OK ? code : MYSOFA_INTERNAL_ERROR);
        return false;
    }
    // Sizes first: libmysofa's check reads the arrays as their dimensions say.
    if (!CheckLayout(*h, error))
    {
        error = path + ": " + error;
        return false;
    }
    if ((code = mysofa_check(h.get())) != MYSOFA_OK)
    {
        // Here the file was read: an invalid format is contents against the conventions.
        error = path + ": not a valid SOFA HRTF set: " +
                (code == MYSOFA_INVALID_FORMAT ? "its contents do not follow the SOFA conventions"
                                               : DescribeSofaError(code));
        return false;
    }
    const int left = LeftReceiver(*h);
    if (left < 0)
    {
        error = path + ": cannot tell the left ear from the right (receivers not on either side of the head)";
        return false;
    }

    const double sourceRate = h->DataSamplingRate.values[0];
    const double delayScale = sampleRate / sourceRate;
    // The resampler's responses are ceil(N * scale) long; one more for rounding.
    const auto taps = static_cast<uint64_t>(std::ceil(h->N * delayScale)) + 1;
    // Copied before resampling, which may rewrite them. At most 2 * kMaxSofaMeasurements.
    const std::vector<float> delays(h->DataDelay.values, h->DataDelay.values + h->DataDelay.elements);
    if (!CheckDelays(*h, delays, delayScale, taps, error))
    {
        error = path + ": " + error;
        return false;
    }
    if (sourceRate != sampleRate && (code = mysofa_resample(h.get(), static_cast<float>(sampleRate))) != MYSOFA_OK)
    {
        error = path + ": cannot resample the set: " + DescribeSofaError(code);
        return false;
    }
    if (h->N == 0 || h->N > taps || h->DataIR.elements != static_cast<uint64_t>(h->M) * 2 * h->N)
    {
        error = path + ": the resampled set has an unexpected layout";
        return false;
    }

    MeasuredSet built;
    built.sampleRate = sampleRate;
    built.measurements.reserve(h->M);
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
            const int ear = static_cast<int>(r) == left ? 0 : 1;
            const size_t lead = LeadOf(DelayOf(delays, h->M, m, r), delayScale);
            const float* ir = h->DataIR.values + (static_cast<size_t>(m) * h->R + r) * h->N;
            std::vector<double>& response = out.ear[ear];
            response.assign(lead, 0.0);
            response.insert(response.end(), ir, ir + h->N);
        }
        const size_t n = std::max(out.ear[0].size(), out.ear[1].size());
        out.ear[0].resize(n, 0.0);
        out.ear[1].resize(n, 0.0);
        built.measurements.push_back(std::move(out));
    }
    set = std::move(built);
    return true;
}
}

bool IsReadableSet(const MeasuredSet& set)
{
    if (set.measurements.size() > kMaxSofaMeasurements)
        return false;
    uint64_t total = 0;
    for (const Measurement& m : set.measurements)
    {
        if (!(m.azimuth >= 0.0 && m.azimuth < 360.0 && m.elevation >= -90.0 && m.elevation <= 90.0 &&
              m.distance > 0.0 && std::isfinite(m.distance)))
            return false;
        if (m.ear[0].empty() || m.ear[0].size() != m.ear[1].size())
            return false;
        total += 2 * m.ear[0].size();
        if (total > kMaxSofaSetSamples)
            return false;
    }
    return true;
}
