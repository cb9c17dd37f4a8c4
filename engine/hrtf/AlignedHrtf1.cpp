#include "engine/hrtf/AlignedHrtf1.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <unordered_map>

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/FftPlans1.h"

namespace
{
constexpr double kPi = 3.141592653589793;
// Samples (data rate) kept after the latest end of a shifted anchor: the
// shift's band-limited ringing past the measured window, faded out over them.
constexpr int kTailGuard = 16;

// Where a response begins: the first crossing of kOnsetThreshold times its
// peak magnitude, interpolated linearly between the samples around it; -1
// for a silent response.
double OnsetOf(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    if (!(peak > kSilenceThreshold))
        return -1.0;
    const double level = AlignedHrtf1::kOnsetThreshold * peak;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double now = std::fabs(x[i]);
        if (now < level)
            continue;
        if (i == 0)
            return 0.0;
        const double before = std::fabs(x[i - 1]);
        return static_cast<double>(i - 1) + (level - before) / (now - before);
    }
    return 0.0;
}

uint64_t HashOf(const std::vector<double>& x)
{
    uint64_t h = 1469598103934665603ull;
    for (const double v : x)
    {
        uint64_t word = 0;
        std::memcpy(&word, &v, sizeof word);
        h = (h ^ word) * 1099511628211ull;
    }
    return h;
}

// The anchors of a set (each distinct response once, at the data rate, as
// stored) and every slot as a pair of them.
struct SourceGrid
{
    std::vector<std::vector<double>> anchors;
    std::vector<AlignedGrid1::Slot> slots;
    int longest = 0;
};

SourceGrid CollectAnchors(const HRTF& set)
{
    SourceGrid grid;
    grid.slots.resize(AlignedGrid1::kSlots);
    std::unordered_map<uint64_t, std::vector<int>> byContent;
    SampleBuf buffer;
    std::vector<double> samples;
    for (int e = 0; e < kHrtfElevations; ++e)
    {
        const bool marked = set.MeasuredDirections(e) > 0;
        for (int ear = 0; ear < kHrtfEars; ++ear)
        {
            // Anchor azimuths on this row, ascending, and their anchor index.
            std::vector<std::pair<int, int>> row;
            for (int a = 0; a < kHrtfAzimuths; ++a)
            {
                const int fileAzimuth = a <= kHrtfLastFileAzimuth ? a : kHrtfAzimuths - a;
                if ((marked && !set.IsMeasured(e, fileAzimuth)) || !set.FetchResponse(buffer, e, a, ear))
                    continue;
                samples.assign(buffer.Data(), buffer.Data() + buffer.Size());
                std::vector<int>& same = byContent[HashOf(samples)];
                int index = -1;
                for (const int k : same)
                    if (grid.anchors[static_cast<size_t>(k)] == samples)
                        index = k;
                if (index < 0)
                {
                    index = static_cast<int>(grid.anchors.size());
                    same.push_back(index);
                    grid.longest = std::max(grid.longest, static_cast<int>(samples.size()));
                    grid.anchors.push_back(samples);
                }
                row.emplace_back(a, index);
            }
            if (row.empty())
                continue;
            // Each slot between the anchors before and after it (wrapping at 0/360).
            size_t next = 0;
            for (int a = 0; a < kHrtfAzimuths; ++a)
            {
                while (next < row.size() && row[next].first < a)
                    ++next;
                AlignedGrid1::Slot& slot = grid.slots[static_cast<size_t>(AlignedGrid1::SlotIndex(e, a, ear))];
                if (next < row.size() && row[next].first == a)
                {
                    slot = {row[next].second, row[next].second, 0.0};
                    continue;
                }
                const auto& before = next > 0 ? row[next - 1] : row.back();
                const auto& after = next < row.size() ? row[next] : row.front();
                const int from = next > 0 ? before.first : before.first - kHrtfAzimuths;
                const int to = next < row.size() ? after.first : after.first + kHrtfAzimuths;
                slot = {before.second, after.second, static_cast<double>(a - from) / (to - from)};
            }
        }
    }
    return grid;
}

// Each anchor moved so that its onset falls on kAlignedOnsetSeconds, by a
// phase ramp on a zero-padded copy, in a window common to all of them.
AlignedGrid1 Align(const SourceGrid& source, double dataRate)
{
    AlignedGrid1 grid;
    grid.sampleRate = dataRate;
    grid.slots = source.slots;
    if (source.anchors.empty())
        return grid;
    const double target = kAlignedOnsetSeconds * dataRate;
    std::vector<double> shifts;
    shifts.reserve(source.anchors.size());
    double latestEnd = 0.0, earliestStart = 0.0;
    for (const std::vector<double>& x : source.anchors)
    {
        const double onset = OnsetOf(x);
        const double shift = onset < 0.0 ? 0.0 : target - onset;
        shifts.push_back(shift);
        latestEnd = std::max(latestEnd, shift + static_cast<double>(x.size()));
        earliestStart = std::min(earliestStart, shift);
    }
    const int length =
        std::max(static_cast<int>(std::ceil(latestEnd)) + kTailGuard, static_cast<int>(std::ceil(target)) + 1);
    // Room for what a shift moves before 0 and for the ringing on both sides,
    // so that nothing wraps into the window.
    const int n = NextPow2(2 * (length + static_cast<int>(std::ceil(-earliestStart)) + source.longest));
    if (!FftPlans1::IsSupportedLength(n))
        return grid;
    FftPlans1::PrepareReal(n);
    grid.length = length;
    grid.anchors.assign(source.anchors.size() * static_cast<size_t>(length), 0.0);
    std::vector<double> time(static_cast<size_t>(n));
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    for (size_t k = 0; k < source.anchors.size(); ++k)
    {
        const std::vector<double>& x = source.anchors[k];
        std::fill(time.begin(), time.end(), 0.0);
        std::copy(x.begin(), x.end(), time.begin());
        FftPlans1::RealForward(time.data(), bins.data(), n);
        const double shift = shifts[k];
        // The ramp exp(-2 pi i b shift / n) by rotation, restarted exactly
        // every 64 bins so that rounding cannot build up.
        const double step = -2.0 * kPi * shift / n;
        const double stepCos = std::cos(step), stepSin = std::sin(step);
        double c = 1.0, s = 0.0;
        for (int b = 0; b < n / 2; ++b)
        {
            if (b % 64 == 0)
            {
                c = std::cos(step * b);
                s = std::sin(step * b);
            }
            Complex& z = bins[static_cast<size_t>(b)];
            z = {z.re * c - z.im * s, z.re * s + z.im * c};
            const double nextCos = c * stepCos - s * stepSin;
            s = c * stepSin + s * stepCos;
            c = nextCos;
        }
        // Nyquist: the ramp's cosine alone keeps the signal real.
        bins[static_cast<size_t>(n / 2)].re *= std::cos(kPi * shift);
        bins[static_cast<size_t>(n / 2)].im = 0.0;
        FftPlans1::RealInverse(bins.data(), time.data(), n);
        double* out = grid.anchors.data() + k * static_cast<size_t>(length);
        for (int i = 0; i < length; ++i)
            out[i] = time[static_cast<size_t>(i)] / n;
        for (int i = 0; i < kTailGuard; ++i)
            out[length - kTailGuard + i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / (kTailGuard + 1)));
    }
    return grid;
}

// Every anchor convolved with filter: anchors of length + filter size - 1.
std::vector<double> Convolve(const AlignedGrid1& grid, const std::vector<double>& filter, int& length)
{
    length = grid.length + static_cast<int>(filter.size()) - 1;
    const int n = NextPow2(length);
    const int count = grid.AnchorCount();
    if (filter.empty() || !FftPlans1::IsSupportedLength(n))
    {
        length = grid.length;
        return grid.anchors;
    }
    FftPlans1::PrepareReal(n);
    std::vector<double> time(static_cast<size_t>(n), 0.0);
    std::vector<Complex> response(static_cast<size_t>(n / 2 + 1)), bins(response.size());
    std::copy(filter.begin(), filter.end(), time.begin());
    FftPlans1::RealForward(time.data(), response.data(), n);
    std::vector<double> out(static_cast<size_t>(count) * static_cast<size_t>(length));
    for (int k = 0; k < count; ++k)
    {
        std::fill(time.begin(), time.end(), 0.0);
        std::copy(grid.Anchor(k), grid.Anchor(k) + grid.length, time.begin());
        FftPlans1::RealForward(time.data(), bins.data(), n);
        for (size_t b = 0; b < bins.size(); ++b)
        {
            const Complex p = bins[b], q = response[b];
            bins[b] = {p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re};
        }
        FftPlans1::RealInverse(bins.data(), time.data(), n);
        double* row = out.data() + static_cast<size_t>(k) * static_cast<size_t>(length);
        for (int i = 0; i < length; ++i)
            row[i] = time[static_cast<size_t>(i)] / n;
    }
    return out;
}

// Resampling of every anchor to the host rate, at 28-bit precision with a
// pass band flat to kPassbandEnd and a stop band from kStopbandBegin of the
// lower rate's Nyquist frequency. Up, the filter has linear phase. Down, it
// has minimum phase: a linear-phase filter flat to 91% of a low Nyquist
// frequency rings for several milliseconds before the onset (at 8 kHz up to
// a tenth of the peak 2 ms early), and the 1 ms the response keeps before its
// onset would cut that off, 1.3 dB wrong in the pass band; minimum phase
// keeps the magnitude exact and puts the ringing after the onset. Both ears
// go through the same filter, so their difference in time stays as it was.
//
// Designing libsoxr's filter and starting it costs far more than filtering
// one short response (about 0.3 ms per response, a quarter of a second for
// the shipped set), so when the rates are whole numbers whose period (the
// input samples after which both rates meet on a sample again) is short, the
// anchors pass as one stream, each in a slot of whole periods: its samples,
// then silence that the filter's ringing after it and before the next one
// does not cross above 1e-9 of the peak. Otherwise each anchor is resampled
// on its own, the filter kept between them.
class AnchorResampler
{
public:
    // Each anchor's resampled window of Window() samples: (anchor, samples).
    using Sink = std::function<void(int, const double*)>;

    AnchorResampler(double from, double to, int length)
        : mFrom(from), mTo(to), mLength(static_cast<size_t>(length)), mMinimumPhase(to < from)
    {
        // Ringing before and after a response, in samples at the lower rate
        // (measured: below 1e-9 of the peak within 120 linear-phase samples
        // either side, or 4 before and 270 after at minimum phase).
        const double before = mMinimumPhase ? 16.0 : 160.0;
        const double after = mMinimumPhase ? 360.0 : 160.0;
        const double scale = std::max(1.0, from / to);
        const auto pre = static_cast<size_t>(std::ceil(before * scale));
        const auto post = static_cast<size_t>(std::ceil(after * scale));
        const size_t need = mLength + pre + post;
        mSlotIn = mLength + post;
        mWindow = static_cast<size_t>(std::floor(static_cast<double>(mSlotIn) * to / from));
        if (from == std::floor(from) && to == std::floor(to) && from < 1e9 && to < 1e9)
        {
            const auto in = static_cast<size_t>(from), out = static_cast<size_t>(to);
            const size_t period = in / std::gcd(in, out);
            const size_t slot = (need + period - 1) / period * period;
            if (slot <= 2 * need)
            {
                mSlotIn = slot;
                mSlotOut = slot / period * (out / std::gcd(in, out));
                mWindow = mSlotOut - static_cast<size_t>(std::ceil(static_cast<double>(pre) * to / from));
            }
        }
    }

    int Window() const { return static_cast<int>(mWindow); }

    // False when libsoxr refuses or returns too little.
    bool Run(const double* anchors, int count, const Sink& sink)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
        // Set directly: libsoxr 0.1.3 takes the recipe's phase bits for flags.
        quality.phase_response = mMinimumPhase ? 0.0 : 50.0;
        quality.passband_end = AlignedHrtf1::kPassbandEnd;
        quality.stopband_begin = AlignedHrtf1::kStopbandBegin;
        // One thread: no OpenMP threads in a host's process.
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t failed = nullptr;
        const std::unique_ptr<soxr, void (*)(soxr_t)> resampler(
            soxr_create(mFrom, mTo, 1, &failed, &io, &quality, &runtime), soxr_delete);
        if (!resampler || failed)
            return false;
        std::vector<double> slot(mSlotIn, 0.0);
        for (int k = 0; k < count; ++k)
        {
            const double* x = anchors + static_cast<size_t>(k) * mLength;
            std::copy(x, x + mLength, slot.begin());
            if (mSlotOut == 0)
            {
                // On its own: from a cleared resampler, then flushed.
                mOut.clear();
                mBase = 0;
                if ((k > 0 && soxr_clear(resampler.get())) || !Feed(resampler.get(), slot.data(), mSlotIn) ||
                    !Flush(resampler.get()))
                    return false;
                mOut.resize(std::max(mOut.size(), mWindow), 0.0);
                sink(k, mOut.data());
                continue;
            }
            if (!Feed(resampler.get(), slot.data(), mSlotIn) || !Deliver(count, false, sink))
                return false;
        }
        return mSlotOut == 0 || (Flush(resampler.get()) && Deliver(count, true, sink) && mNext == count);
    }

private:
    static constexpr size_t kChunk = 4096;

    // Appends what soxr makes of `frames` input samples (null: what it still holds).
    bool Process(soxr_t resampler, const double* in, size_t frames, size_t* taken)
    {
        const size_t have = mOut.size();
        mOut.resize(have + kChunk);
        size_t made = 0;
        const soxr_error_t failed = soxr_process(resampler, in, frames, taken, mOut.data() + have, kChunk, &made);
        mOut.resize(have + made);
        return !failed;
    }

    bool Feed(soxr_t resampler, const double* in, size_t frames)
    {
        for (size_t fed = 0; fed < frames;)
        {
            size_t taken = 0;
            if (!Process(resampler, in + fed, frames - fed, &taken))
                return false;
            fed += taken;
        }
        return true;
    }

    bool Flush(soxr_t resampler)
    {
        for (;;)
        {
            const size_t before = mOut.size();
            if (!Process(resampler, nullptr, 0, nullptr))
                return false;
            if (mOut.size() == before)
                return true;
        }
    }

    // Stream: hands on every anchor whose window is complete, then drops what
    // no anchor needs any more.
    bool Deliver(int count, bool end, const Sink& sink)
    {
        const size_t produced = mBase + mOut.size();
        for (; mNext < count; ++mNext)
        {
            const size_t start = static_cast<size_t>(mNext) * mSlotOut;
            if (start + mWindow > produced)
            {
                if (!end)
                    break;
                if (start < mBase || start >= produced)
                    return false;
                mOut.resize(start + mWindow - mBase, 0.0);
            }
            sink(mNext, mOut.data() + (start - mBase));
        }
        const size_t keep = static_cast<size_t>(mNext) * mSlotOut;
        if (keep > mBase)
        {
            const size_t drop = std::min(keep - mBase, mOut.size());
            mOut.erase(mOut.begin(), mOut.begin() + static_cast<std::ptrdiff_t>(drop));
            mBase += drop;
        }
        return true;
    }

    double mFrom, mTo;
    size_t mLength;
    bool mMinimumPhase;
    size_t mSlotIn = 0;
    size_t mSlotOut = 0;  // stream: output samples per anchor; 0: each on its own
    size_t mWindow = 0;
    std::vector<double> mOut;  // output from sample mBase on
    size_t mBase = 0;
    int mNext = 0;
};
}

AlignedHrtf1::AlignedHrtf1(const HRTF& set, double sampleRate, bool diffuseEq) : mSampleRate(sampleRate)
{
    const double dataRate = set.DataSampleRate();
    if (!(sampleRate >= 1000.0 && sampleRate <= 1e7) || !(dataRate >= 1000.0 && dataRate <= 1e7))
        return;
    const AlignedGrid1 grid = Align(CollectAnchors(set), dataRate);
    const int count = grid.AnchorCount();
    if (count == 0)
        return;

    int length = grid.length;
    std::vector<double> equalised;
    if (diffuseEq)
    {
        mEqualiser = AcquireDiffuseFieldEq(grid);
        equalised = Convolve(grid, mEqualiser->Filter(), length);
    }
    const double* responses = diffuseEq ? equalised.data() : grid.anchors.data();

    // Each response scaled into rows of `stride` floats; then the rows are cut
    // to the common length.
    const double gain = (diffuseEq ? 1.0 : 2.0) * dataRate / sampleRate;
    int stride = length;
    const auto store = [&](int k, const double* x) {
        float* y = mAnchors.data() + static_cast<size_t>(k) * static_cast<size_t>(stride);
        for (int i = 0; i < stride; ++i)
            y[i] = static_cast<float>(gain * x[i]);
    };
    if (sampleRate == dataRate)
    {
        mAnchors.resize(static_cast<size_t>(count) * static_cast<size_t>(stride));
        for (int k = 0; k < count; ++k)
            store(k, responses + static_cast<size_t>(k) * static_cast<size_t>(length));
    }
    else
    {
        AnchorResampler resampler(dataRate, sampleRate, length);
        stride = resampler.Window();
        mAnchors.resize(static_cast<size_t>(count) * static_cast<size_t>(stride));
        if (stride <= 0 || !resampler.Run(responses, count, store))
        {
            mAnchors.clear();
            return;
        }
    }

    // The common length: the last sample of any response at kTrimLevel of its
    // peak, and never before the onset.
    int used = std::min(static_cast<int>(std::ceil(kAlignedOnsetSeconds * sampleRate)) + 1, stride);
    for (int k = 0; k < count; ++k)
    {
        const float* x = mAnchors.data() + static_cast<size_t>(k) * static_cast<size_t>(stride);
        float peak = 0.0f;
        for (int i = 0; i < stride; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        int last = stride - 1;
        while (last >= used && !(peak > 0.0f && std::fabs(x[last]) >= static_cast<float>(kTrimLevel) * peak))
            --last;
        used = std::max(used, last + 1);
    }
    mLength = used;
    for (int k = 1; k < count; ++k)
        std::copy_n(mAnchors.data() + static_cast<size_t>(k) * static_cast<size_t>(stride), mLength,
                    mAnchors.data() + static_cast<size_t>(k) * static_cast<size_t>(mLength));
    mAnchors.resize(static_cast<size_t>(count) * static_cast<size_t>(mLength));
    mAnchors.shrink_to_fit();
    mAnchorCount = count;
    mSlots.resize(grid.slots.size());
    for (size_t s = 0; s < grid.slots.size(); ++s)
        mSlots[s] = {grid.slots[s].first, grid.slots[s].second, static_cast<float>(grid.slots[s].weight)};
}

bool AlignedHrtf1::BuildResponse(SampleBuf& out, int ear, double E, double A) const
{
    if (mLength <= 0 || ear < 0 || ear >= kHrtfEars || !std::isfinite(E) || !std::isfinite(A))
        return false;
    const double r = std::clamp((E + 40.0) / 10.0, 0.0, static_cast<double>(kHrtfElevations - 1));
    const int e0 = static_cast<int>(std::floor(r));
    const int e1 = std::min(e0 + 1, kHrtfElevations - 1);
    const double u = r - e0;
    const double whole = std::floor(A);
    const double v = A - whole;
    double wrapped = std::fmod(whole, static_cast<double>(kHrtfAzimuths));
    if (wrapped < 0.0)
        wrapped += kHrtfAzimuths;
    const int a0 = std::clamp(static_cast<int>(wrapped), 0, kHrtfAzimuths - 1);
    const int a1 = (a0 + 1) % kHrtfAzimuths;

    struct Corner
    {
        int e, a;
        double weight;
    };
    const Corner corners[4] = {
        {e0, a0, (1.0 - u) * (1.0 - v)}, {e0, a1, (1.0 - u) * v}, {e1, a0, u * (1.0 - v)}, {e1, a1, u * v}};
    // Up to eight anchors, each once.
    int anchor[8] = {};
    double weight[8] = {};
    int terms = 0;
    const auto add = [&](int index, double w) {
        if (w == 0.0)
            return;
        for (int t = 0; t < terms; ++t)
        {
            if (anchor[t] == index)
            {
                weight[t] += w;
                return;
            }
        }
        anchor[terms] = index;
        weight[terms] = w;
        ++terms;
    };
    for (const Corner& c : corners)
    {
        if (c.weight == 0.0)
            continue;
        const Slot& slot = mSlots[static_cast<size_t>(AlignedGrid1::SlotIndex(c.e, c.a, ear))];
        if (slot.first < 0)
            return false;
        add(slot.first, c.weight * (1.0 - static_cast<double>(slot.weight)));
        add(slot.second, c.weight * static_cast<double>(slot.weight));
    }

    out.Resize(mLength, false);
    if (out.Size() != mLength || terms == 0)
        return false;
    double* o = out.Data();
    const float* first = mAnchors.data() + static_cast<size_t>(anchor[0]) * static_cast<size_t>(mLength);
    for (int i = 0; i < mLength; ++i)
        o[i] = weight[0] * static_cast<double>(first[i]);
    for (int t = 1; t < terms; ++t)
    {
        const float* x = mAnchors.data() + static_cast<size_t>(anchor[t]) * static_cast<size_t>(mLength);
        const double w = weight[t];
        for (int i = 0; i < mLength; ++i)
            o[i] += w * static_cast<double>(x[i]);
    }
    return true;
}

size_t AlignedHrtf1::StorageBytes() const
{
    return mAnchors.size() * sizeof(float) + mSlots.size() * sizeof(Slot);
}
