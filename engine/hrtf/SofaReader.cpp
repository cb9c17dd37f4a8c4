#include "engine/hrtf/SofaReader.h"

#include <dlfcn.h>
#include <mysofa.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
// libsoxr is built with OpenMP, so a plug-in module that resamples with it
// loads libgomp, and a host's dlclose of the module would unload libgomp
// again: its runtime keeps buffers and thread keys that are not undone on
// unload (and any of its threads still alive would crash). Marked never to
// unload when the module loads, libgomp stays for the process, as it does in
// programs that link it; the module itself still unloads.
struct PinOpenMpRuntime
{
    PinOpenMpRuntime()
    {
        // RTLD_NOLOAD: only marks it when it is loaded, never loads it.
        dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
const PinOpenMpRuntime gOpenMpPinned;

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
// metres of a source position; false for a position at the centre or not a
// number. A spherical elevation beyond the pole (a set tilted past it, 93
// degrees at azimuth 0) is the direction it names: 87 degrees at azimuth 180.
bool SourceDirection(const MYSOFA_ARRAY& array, const float* p, double& azimuth, double& elevation, double& distance)
{
    double xyz[3] = {p[0], p[1], p[2]};
    if (IsSpherical(array))
    {
        azimuth = p[0];
        elevation = p[1];
        distance = p[2];
        if (elevation >= -90.0 && elevation <= 90.0)
            return distance > 0.0 && std::isfinite(distance) && std::isfinite(azimuth);
        if (!std::isfinite(elevation) || !std::isfinite(azimuth))
            return false;
        ToCartesian(array, p, xyz);
    }
    distance = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]);
    elevation = distance > 0.0 ? std::asin(std::clamp(xyz[2] / distance, -1.0, 1.0)) * 180.0 / kPi : 0.0;
    azimuth = std::atan2(xyz[1], xyz[0]) * 180.0 / kPi;
    return distance > 0.0 && std::isfinite(distance) && std::isfinite(azimuth);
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

// Every measurement's two responses at the set's rate, through libsoxr at its
// high quality: linear phase, 20-bit precision (about 120 dB of stop-band
// rejection), the pass band flat to 91.4% and the stop band from 100% of the
// lower rate's Nyquist frequency. Both ears go through one resampler as its
// two channels, so that their difference in time stays as measured; soxr
// removes its filter's delay, so onsets keep their time and the file's delays
// scale with the rate. Designing the filter costs more than filtering one
// short response: when the rates are whole numbers whose period (the input
// samples after which both rates meet on a sample again) is short, the
// responses pass as one stream, each in a slot of whole periods that holds
// it and a gap of silence the filter's ringing (about 100 samples at the
// lower rate on either side) does not cross; otherwise each is resampled on
// its own, the filter kept between them.
class SetResampler
{
public:
    // Hands each measurement's resampled pair on, interleaved: (index, frames, samples).
    using Sink = std::function<bool(unsigned, size_t, const double*)>;

    SetResampler(double from, double to, size_t taps, size_t resampledTaps)
        : mFrom(from), mTo(to), mTaps(taps), mResampledTaps(resampledTaps)
    {
        const auto gap = static_cast<size_t>(2.0 * std::ceil(128.0 * std::max(1.0, from / to)));
        if (from == std::floor(from) && to == std::floor(to) && from < 1e9 && to < 1e9)
        {
            const auto in = static_cast<size_t>(from), out = static_cast<size_t>(to);
            const size_t period = in / std::gcd(in, out);
            const size_t slot = (taps + gap + period - 1) / period * period;
            if (slot <= 2 * (taps + gap))
            {
                mSlot = slot;
                mOutSlot = slot / period * (out / std::gcd(in, out));
            }
        }
    }

    bool Resample(const float* irs, unsigned measurements, unsigned receivers, const Sink& sink, std::string& error)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT64_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
        soxr_error_t failed = nullptr;
        const std::unique_ptr<soxr, void (*)(soxr_t)> resampler(
            soxr_create(mFrom, mTo, 2, &failed, &io, &quality, nullptr), soxr_delete);
        if (!resampler || failed)
        {
            error = failed ? failed : "libsoxr failed";
            return false;
        }
        std::vector<float> slot(2 * std::max(mSlot, mTaps), 0.0f);
        mOut.clear();
        mBase = 0;
        mNext = 0;
        for (unsigned m = 0; m < measurements; ++m)
        {
            const float* first = irs + static_cast<size_t>(m) * receivers * mTaps;
            for (size_t k = 0; k < mTaps; ++k)
            {
                slot[2 * k] = first[k];
                slot[2 * k + 1] = first[mTaps + k];
            }
            if (mSlot == 0)
            {
                // On its own: from a cleared resampler, then flushed.
                if (m > 0 && (failed = soxr_clear(resampler.get())))
                {
                    error = failed;
                    return false;
                }
                mOut.clear();
                if (!Feed(resampler.get(), slot.data(), mTaps, error) || !Flush(resampler.get(), error))
                    return false;
                if (mOut.empty())
                {
                    error = "libsoxr returned no samples";
                    return false;
                }
                if (!sink(m, std::min(mOut.size() / 2, mResampledTaps), mOut.data()))
                    return false;
                continue;
            }
            if (!Feed(resampler.get(), slot.data(), mSlot, error) || !Deliver(measurements, false, sink, error))
                return false;
        }
        if (mSlot == 0)
            return true;
        if (!Flush(resampler.get(), error) || !Deliver(measurements, true, sink, error))
            return false;
        if (mNext != measurements)
        {
            error = "libsoxr returned too few samples";
            return false;
        }
        return true;
    }

private:
    static constexpr size_t kChunkFrames = 4096;

    // Appends what soxr makes of frames (null: what it still holds) to mOut.
    bool Process(soxr_t resampler, const float* in, size_t frames, size_t* taken, std::string& error)
    {
        const size_t have = mOut.size();
        mOut.resize(have + 2 * kChunkFrames);
        size_t made = 0;
        const soxr_error_t failed = soxr_process(resampler, in, frames, taken, mOut.data() + have, kChunkFrames, &made);
        mOut.resize(have + 2 * made);
        if (failed)
            error = failed;
        return !failed;
    }

    bool Feed(soxr_t resampler, const float* in, size_t frames, std::string& error)
    {
        for (size_t fed = 0; fed < frames;)
        {
            size_t taken = 0;
            if (!Process(resampler, in + 2 * fed, frames - fed, &taken, error))
                return false;
            fed += taken;
        }
        return true;
    }

    bool Flush(soxr_t resampler, std::string& error)
    {
        for (;;)
        {
            const size_t before = mOut.size();
            if (!Process(resampler, nullptr, 0, nullptr, error))
                return false;
            if (mOut.size() == before)
                return true;
        }
    }

    // Stream: hands on every measurement whose slot is complete (all of them at the end).
    bool Deliver(unsigned measurements, bool end, const Sink& sink, std::string& error)
    {
        const size_t produced = mBase + mOut.size() / 2;
        for (; mNext < measurements; ++mNext)
        {
            const size_t start = mNext * mOutSlot;
            const size_t stop = start + mResampledTaps;
            if (stop > produced && !end)
                break;
            if (start < mBase || start >= produced)
            {
                error = "libsoxr returned too few samples";
                return false;
            }
            if (!sink(mNext, std::min(stop, produced) - start, mOut.data() + 2 * (start - mBase)))
                return false;
        }
        // What no measurement needs any more.
        const size_t keep = mNext * mOutSlot;
        if (keep > mBase)
        {
            const size_t drop = std::min(keep - mBase, mOut.size() / 2);
            mOut.erase(mOut.begin(), mOut.begin() + static_cast<std::ptrdiff_t>(2 * drop));
            mBase += drop;
        }
        return true;
    }

    double mFrom, mTo;
    size_t mTaps, mResampledTaps;
    size_t mSlot = 0;          // stream: input frames per measurement; 0: each on its own
    size_t mOutSlot = 0;       // stream: output frames per measurement
    std::vector<double> mOut;  // interleaved output from frame mBase on
    size_t mBase = 0;
    unsigned mNext = 0;  // stream: the next measurement to hand on
};

bool ReadLoaded(SofaPtr h, int code, const std::string& label, double sampleRate, MeasuredSet& set, std::string& error);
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
    // At most 2 * kMaxSofaMeasurements.
    const std::vector<float> delays(h->DataDelay.values, h->DataDelay.values + h->DataDelay.elements);
    if (!CheckDelays(*h, delays, delayScale, taps, error))
    {
        error = path + ": " + error;
        return false;
    }
    MeasuredSet built;
    built.sampleRate = sampleRate;
    built.measurements.resize(h->M);
    for (unsigned m = 0; m < h->M; ++m)
    {
        Measurement& out = built.measurements[m];
        double azimuth = 0.0;
        if (!SourceDirection(h->SourcePosition, h->SourcePosition.values + 3 * m, azimuth, out.elevation, out.distance))
        {
            error = path + ": measurement " + std::to_string(m) + " has no usable direction";
            return false;
        }
        out.azimuth = ClockwiseAzimuth(azimuth);
    }
    // Receiver r's response (sample k at receiver[r][k * stride]) after its
    // delay as leading zeros, the ears then equally long.
    const auto place = [&](unsigned m, size_t frames, const auto* first, const auto* second, size_t stride) {
        Measurement& out = built.measurements[m];
        for (unsigned r = 0; r < 2; ++r)
        {
            const auto* in = r == 0 ? first : second;
            std::vector<double>& response = out.ear[static_cast<int>(r) == left ? 0 : 1];
            response.assign(LeadOf(DelayOf(delays, h->M, m, r), delayScale), 0.0);
            response.reserve(response.size() + frames);
            for (size_t k = 0; k < frames; ++k)
                response.push_back(in[k * stride]);
        }
        const size_t n = std::max(out.ear[0].size(), out.ear[1].size());
        out.ear[0].resize(n, 0.0);
        out.ear[1].resize(n, 0.0);
        return true;
    };
    if (sourceRate == sampleRate)
    {
        for (unsigned m = 0; m < h->M; ++m)
        {
            const float* irs = h->DataIR.values + static_cast<size_t>(m) * h->R * h->N;
            place(m, h->N, irs, irs + h->N, 1);
        }
    }
    else
    {
        SetResampler resampler(sourceRate, sampleRate, h->N, static_cast<size_t>(taps) - 1);
        const auto sink = [&](unsigned m, size_t frames, const double* samples) {
            return place(m, frames, samples, samples + 1, 2);
        };
        if (!resampler.Resample(h->DataIR.values, h->M, h->R, sink, error))
        {
            error = path + ": cannot resample the set: " + error;
            return false;
        }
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
