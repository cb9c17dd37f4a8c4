#include "engine/hrtf/DiffuseFieldEq1.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "engine/buffers/BufferHelpers.h"
#include "engine/convolution/FftPlans1.h"

namespace
{
constexpr double kPi = 3.141592653589793;
// Hz between bins at most: 1/12-octave bands span a bin from 430 Hz up, and
// below that the average of responses some 4 ms long has no finer detail.
constexpr double kMaxBinSpacingHz = 25.0;
constexpr int kFilterLengths[] = {16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048};

std::atomic<long> gComputations{0};

double DbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Share of the sphere's solid angle (up to a constant) of the row at
// elevation index e: the band 5 degrees either side, clipped at the poles.
double RowSolidAngle(int elevationIndex)
{
    const double e = HrtfElevationOfIndex(elevationIndex);
    const double low = std::max(e - 5.0, -90.0) * kPi / 180.0;
    const double high = std::min(e + 5.0, 90.0) * kPi / 180.0;
    return std::sin(high) - std::sin(low);
}

// Real transforms of n points on aligned arrays; the scratch stays with the caller.
struct Spectra
{
    explicit Spectra(int n) : n(n), time(static_cast<size_t>(n), 0.0), bins(static_cast<size_t>(n / 2 + 1))
    {
        FftPlans1::PrepareReal(n);
    }

    // bins = spectrum of x (count samples, zero-padded to n).
    void Forward(const double* x, int count)
    {
        std::fill(time.begin(), time.end(), 0.0);
        std::copy(x, x + std::min(count, n), time.begin());
        FftPlans1::RealForward(time.data(), bins.data(), n);
    }

    // time = inverse of bins, divided by n; bins are used up.
    void Inverse()
    {
        FftPlans1::RealInverse(bins.data(), time.data(), n);
        for (double& v : time)
            v /= n;
    }

    int n;
    std::vector<double> time;
    std::vector<Complex> bins;
};

// Weighted sum over the grid's slots of each slot's power spectrum. A slot is
// (1 - w) A + w B of two anchors, so its power is (1 - w)^2 |A|^2 + w^2 |B|^2
// + 2 w (1 - w) Re(A conj B): the weights are summed per anchor and per pair
// first, and each anchor is transformed once per row that uses it.
std::vector<double> AveragePower(const AlignedGrid1& grid, int n)
{
    const int bins = n / 2 + 1;
    std::vector<double> power(static_cast<size_t>(bins), 0.0);
    double total = 0.0;
    Spectra fft(n);
    for (int e = 0; e < kHrtfElevations; ++e)
    {
        const double rowWeight = RowSolidAngle(e) / (kHrtfAzimuths * kHrtfEars);
        std::map<int, double> self;
        std::map<std::pair<int, int>, double> cross;
        for (int a = 0; a < kHrtfAzimuths; ++a)
        {
            for (int ear = 0; ear < kHrtfEars; ++ear)
            {
                const AlignedGrid1::Slot& s = grid.slots[static_cast<size_t>(AlignedGrid1::SlotIndex(e, a, ear))];
                if (s.first < 0 || s.second < 0)
                    continue;
                total += rowWeight;
                const double w = s.weight;
                if (s.first == s.second || w == 0.0)
                {
                    self[s.first] += rowWeight * (s.first == s.second ? 1.0 : (1.0 - w) * (1.0 - w));
                    continue;
                }
                self[s.first] += rowWeight * (1.0 - w) * (1.0 - w);
                self[s.second] += rowWeight * w * w;
                cross[std::minmax(s.first, s.second)] += rowWeight * 2.0 * w * (1.0 - w);
            }
        }
        if (self.empty())
            continue;
        std::map<int, std::vector<Complex>> spectrum;
        for (const auto& [anchor, weight] : self)
        {
            fft.Forward(grid.Anchor(anchor), grid.length);
            spectrum[anchor] = fft.bins;
            for (int k = 0; k < bins; ++k)
            {
                const Complex& z = fft.bins[static_cast<size_t>(k)];
                power[static_cast<size_t>(k)] += weight * (z.re * z.re + z.im * z.im);
            }
        }
        for (const auto& [pair, weight] : cross)
        {
            const std::vector<Complex>& x = spectrum[pair.first];
            const std::vector<Complex>& y = spectrum[pair.second];
            for (int k = 0; k < bins; ++k)
            {
                const Complex& p = x[static_cast<size_t>(k)];
                const Complex& q = y[static_cast<size_t>(k)];
                power[static_cast<size_t>(k)] += weight * (p.re * q.re + p.im * q.im);
            }
        }
    }
    if (total > 0.0)
        for (double& p : power)
            p /= total;
    return power;
}

// Mean power over the kSmoothingOctaves band centred on each bin.
std::vector<double> Smoothed(const std::vector<double>& power)
{
    const int bins = static_cast<int>(power.size());
    std::vector<double> sum(power.size() + 1, 0.0);
    for (int k = 0; k < bins; ++k)
        sum[static_cast<size_t>(k) + 1] = sum[static_cast<size_t>(k)] + power[static_cast<size_t>(k)];
    const double half = std::pow(2.0, DiffuseFieldEq1::kSmoothingOctaves / 2.0);
    std::vector<double> out(power.size());
    for (int k = 0; k < bins; ++k)
    {
        const int low = std::clamp(static_cast<int>(std::lround(k / half)), 0, k);
        const int high = std::clamp(static_cast<int>(std::lround(k * half)), k, bins - 1);
        out[static_cast<size_t>(k)] =
            (sum[static_cast<size_t>(high) + 1] - sum[static_cast<size_t>(low)]) / (high - low + 1);
    }
    return out;
}

// The inverse of the smoothed average as a gain per bin: limited, and held
// constant outside the band the measurements can be trusted in.
std::vector<double> TargetGain(const std::vector<double>& smoothed, double sampleRate, int n)
{
    const double binHz = sampleRate / n;
    const double maxGain = DbToGain(DiffuseFieldEq1::kMaxBoostDb);
    const int bins = static_cast<int>(smoothed.size());
    std::vector<double> gain(smoothed.size());
    for (int k = 0; k < bins; ++k)
    {
        const double p = smoothed[static_cast<size_t>(k)];
        gain[static_cast<size_t>(k)] = p > 1.0 / (maxGain * maxGain) ? 1.0 / std::sqrt(p) : maxGain;
    }
    const double highHz = std::min(DiffuseFieldEq1::kHighHoldHz, 0.9 * sampleRate / 2.0);
    const int low = std::clamp(static_cast<int>(std::ceil(DiffuseFieldEq1::kLowHoldHz / binHz)), 0, bins - 1);
    const int high = std::clamp(static_cast<int>(std::floor(highHz / binHz)), low, bins - 1);
    // Below the band, back to unity at DC along (f / low)^2 in dB: the bass
    // the measurements lack is made up from 100 Hz on, without lifting rumble
    // and offsets by the full boost.
    const double lowLog = std::log(gain[static_cast<size_t>(low)]);
    for (int k = 0; k < low; ++k)
    {
        const double t = static_cast<double>(k) / low;
        gain[static_cast<size_t>(k)] = std::exp(lowLog * t * t);
    }
    std::fill(gain.begin() + high + 1, gain.end(), gain[static_cast<size_t>(high)]);
    return gain;
}

// The minimum-phase response of that magnitude, n samples: the real cepstrum
// of log |gain| folded onto positive quefrencies, exponentiated.
std::vector<double> MinimumPhase(const std::vector<double>& gain, int n)
{
    Spectra fft(n);
    for (size_t k = 0; k < gain.size(); ++k)
        fft.bins[k] = {std::log(gain[k]), 0.0};
    fft.Inverse();
    std::vector<double> folded(static_cast<size_t>(n), 0.0);
    folded[0] = fft.time[0];
    for (int q = 1; q < n / 2; ++q)
        folded[static_cast<size_t>(q)] = 2.0 * fft.time[static_cast<size_t>(q)];
    folded[static_cast<size_t>(n / 2)] = fft.time[static_cast<size_t>(n / 2)];
    fft.Forward(folded.data(), n);
    for (Complex& z : fft.bins)
    {
        const std::complex<double> e = std::exp(std::complex<double>(z.re, z.im));
        z = {e.real(), e.imag()};
    }
    fft.Inverse();
    return fft.time;
}

// The first `length` samples of h with a raised-cosine fade over the last quarter.
std::vector<double> Truncated(const std::vector<double>& h, int length)
{
    std::vector<double> out(h.begin(), h.begin() + length);
    const int fade = length / 4;
    double* tail = out.data() + (length - fade);
    for (int i = 0; i < fade; ++i)
        tail[i] *= 0.5 * (1.0 + std::cos(kPi * (i + 1) / (fade + 1)));
    return out;
}

// Largest deviation (dB) of filter's magnitude from gain over the flat band.
double Deviation(const std::vector<double>& filter, const std::vector<double>& gain, double sampleRate, int n)
{
    Spectra fft(n);
    fft.Forward(filter.data(), static_cast<int>(filter.size()));
    const double binHz = sampleRate / n;
    const double highHz = std::min(DiffuseFieldEq1::kFlatHighHz, 0.8 * sampleRate / 2.0);
    double worst = 0.0;
    for (size_t k = 0; k < gain.size(); ++k)
    {
        const double hz = static_cast<double>(k) * binHz;
        if (hz < DiffuseFieldEq1::kFlatLowHz || hz > highHz)
            continue;
        const Complex& z = fft.bins[k];
        const double magnitude = std::sqrt(z.re * z.re + z.im * z.im);
        worst = std::max(worst, std::fabs(20.0 * std::log10(std::max(magnitude, 1e-30) / gain[k])));
    }
    return worst;
}

// FNV-1a over 64-bit words: equal content, equal key.
struct ContentHash
{
    uint64_t value = 1469598103934665603ull;
    void Add(uint64_t word)
    {
        value ^= word;
        value *= 1099511628211ull;
    }
    void Add(double x)
    {
        uint64_t word = 0;
        std::memcpy(&word, &x, sizeof word);
        Add(word);
    }
};

uint64_t KeyOf(const AlignedGrid1& grid)
{
    ContentHash h;
    h.Add(grid.sampleRate);
    h.Add(static_cast<uint64_t>(grid.length));
    for (const double x : grid.anchors)
        h.Add(x);
    for (const AlignedGrid1::Slot& s : grid.slots)
    {
        h.Add(static_cast<uint64_t>(static_cast<uint32_t>(s.first)) << 32 | static_cast<uint32_t>(s.second));
        h.Add(s.weight);
    }
    return h.value;
}
}

DiffuseFieldEq1::DiffuseFieldEq1(const AlignedGrid1& grid) : mSampleRate(grid.sampleRate)
{
    gComputations.fetch_add(1, std::memory_order_relaxed);
    if (grid.length <= 0 || !(grid.sampleRate > 0.0) || grid.slots.size() != AlignedGrid1::kSlots)
        return;
    const int n = NextPow2(std::max(2 * grid.length, static_cast<int>(std::ceil(grid.sampleRate / kMaxBinSpacingHz))));
    if (!FftPlans1::IsSupportedLength(n))
        return;
    mFftLength = n;
    mAverage = AveragePower(grid, n);
    mGain = TargetGain(Smoothed(mAverage), mSampleRate, n);
    const std::vector<double> full = MinimumPhase(mGain, n);
    for (const int length : kFilterLengths)
    {
        if (length > n / 2)
            break;
        mFilter = Truncated(full, length);
        if (Deviation(mFilter, mGain, mSampleRate, n) <= kLengthToleranceDb)
            break;
    }
}

double DiffuseFieldEq1::Interpolated(const std::vector<double>& bins, double hz) const
{
    if (bins.empty() || mFftLength <= 0)
        return 0.0;
    const double at = std::clamp(hz * mFftLength / mSampleRate, 0.0, static_cast<double>(bins.size() - 1));
    const auto k = static_cast<size_t>(at);
    const double f = at - static_cast<double>(k);
    const size_t next = std::min(k + 1, bins.size() - 1);
    return bins[k] * (1.0 - f) + bins[next] * f;
}

double DiffuseFieldEq1::TargetGainDb(double hz) const
{
    return 20.0 * std::log10(std::max(Interpolated(mGain, hz), 1e-30));
}

double DiffuseFieldEq1::AveragePowerDb(double hz) const
{
    return 10.0 * std::log10(std::max(Interpolated(mAverage, hz), 1e-30));
}

long DiffuseFieldEq1::Computations()
{
    return gComputations.load(std::memory_order_relaxed);
}

namespace
{
struct EqCache
{
    std::mutex mutex;
    std::map<uint64_t, std::weak_ptr<const DiffuseFieldEq1>> equalisers;  // by content
};

EqCache& Cache()
{
    static EqCache cache;
    return cache;
}
}

std::shared_ptr<const DiffuseFieldEq1> AcquireDiffuseFieldEq(const AlignedGrid1& grid)
{
    const uint64_t key = KeyOf(grid);
    EqCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.equalisers, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<const DiffuseFieldEq1>& slot = cache.equalisers[key];
    if (std::shared_ptr<const DiffuseFieldEq1> eq = slot.lock())
        return eq;
    auto eq = std::make_shared<const DiffuseFieldEq1>(grid);
    slot = eq;
    return eq;
}
