#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/convolution/FftPlans1.h"
#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/DiffuseFieldEq1.h"
#include "engine/hrtf/SharedAlignedHrtf.h"
#include "engine/hrtf/SharedHrtfSet.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kDataRate = 44100.0;

std::shared_ptr<const HRTF> Shipped()
{
    static const std::shared_ptr<const HRTF> set = AcquireHrtfSet(CIRRANE_RESOURCE_DIR);
    return set;
}

// Share of the sphere between the elevations (degrees) low and high.
double Zone(double low, double high)
{
    return (std::sin(high * kPi / 180.0) - std::sin(low * kPi / 180.0)) / 2.0;
}

// Solid angle of the row at elevation index e: 5 degrees either side, clipped at the pole.
double RowZone(int e)
{
    const double elevation = HrtfElevationOfIndex(e);
    return Zone(std::max(elevation - 5.0, -90.0), std::min(elevation + 5.0, 90.0));
}

// dB from lo to hi Hz of the solid-angle-weighted mean power of every slot
// of the grid, both ears, as the source builds them: {lowest, highest}.
std::pair<double, double> DiffuseRange(const AlignedHrtf1& source, double lo, double hi)
{
    const double fs = source.SampleRate();
    const int n = NextPow2(std::max(2048, 2 * source.Length()));
    std::vector<double> power(static_cast<size_t>(n / 2 + 1), 0.0), x(static_cast<size_t>(n));
    std::vector<Complex> bins(power.size());
    double total = 0.0;
    SampleBuf h;
    for (int e = 0; e < kHrtfElevations; ++e)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < kHrtfEars; ++ear)
            {
                EXPECT_TRUE(source.BuildResponse(h, ear, HrtfElevationOfIndex(e), a));
                std::fill(x.begin(), x.end(), 0.0);
                std::copy(h.Data(), h.Data() + h.Size(), x.begin());
                FftPlans1::RealForward(x.data(), bins.data(), n);
                const double w = RowZone(e);
                total += w;
                for (size_t k = 0; k < bins.size(); ++k)
                    power[k] += w * (bins[k].re * bins[k].re + bins[k].im * bins[k].im);
            }
    double low = 1e9, high = -1e9;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double hz = k * fs / n;
        if (hz < lo || hz > hi)
            continue;
        const double db = 10.0 * std::log10(power[static_cast<size_t>(k)] / total);
        low = std::min(low, db);
        high = std::max(high, db);
    }
    return {low, high};
}

// A grid at the data rate whose slots all hold `response`, except row `row`
// (if any), which holds `other`.
AlignedGrid1 UniformGrid(const std::vector<double>& response, int row = -1, const std::vector<double>& other = {})
{
    AlignedGrid1 grid;
    grid.sampleRate = kDataRate;
    grid.length = static_cast<int>(std::max(response.size(), other.size()));
    grid.anchors.assign(2 * static_cast<size_t>(grid.length), 0.0);
    std::copy(response.begin(), response.end(), grid.anchors.begin());
    std::copy(other.begin(), other.end(), grid.anchors.begin() + grid.length);
    grid.slots.resize(AlignedGrid1::kSlots);
    for (int e = 0; e < kHrtfElevations; ++e)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < kHrtfEars; ++ear)
            {
                const int anchor = e == row ? 1 : 0;
                grid.slots[static_cast<size_t>(AlignedGrid1::SlotIndex(e, a, ear))] = {anchor, anchor, 0.0};
            }
    return grid;
}

double MagnitudeDb(const std::vector<double>& h, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / kDataRate);
    return 20.0 * std::log10(std::abs(sum));
}
}

// Equalised, the average direction plays at the input's level at every
// frequency of the band; the set as measured is 25 dB from flat.
TEST(DiffuseFieldEq1, DiffuseAverageIsFlatAtZeroDb)
{
    for (const double fs : {8000.0, 22050.0, 44100.0, 48000.0})
    {
        const double top = std::min(DiffuseFieldEq1::kFlatHighHz, 0.9 * fs / 2.0);
        const auto [low, high] = DiffuseRange(AlignedHrtf1(*Shipped(), fs, true), DiffuseFieldEq1::kFlatLowHz, top);
        EXPECT_GT(low, -1.0) << fs << " Hz";
        EXPECT_LT(high, 1.0) << fs << " Hz";
    }
    const auto [low, high] = DiffuseRange(AlignedHrtf1(*Shipped(), 48000.0, false), 100.0, 16000.0);
    EXPECT_GT(high - low, 20.0) << "without the equaliser";
}

// One equaliser per set: every rate and instance shares it, and the shared
// sources keep it while the set lives, so a change of rate does not compute
// it again even when no source of the old rate is left.
TEST(DiffuseFieldEq1, ComputedOncePerSet)
{
    const DiffuseFieldEq1* eq = nullptr;
    {
        const long before = DiffuseFieldEq1::Computations();
        const AlignedHrtf1 a(*Shipped(), 44100.0, true);
        const long first = DiffuseFieldEq1::Computations();
        const AlignedHrtf1 b(*Shipped(), 48000.0, true);
        ASSERT_TRUE(a.Equaliser());
        EXPECT_EQ(a.Equaliser(), b.Equaliser());
        EXPECT_EQ(DiffuseFieldEq1::Computations(), first);
        EXPECT_LE(first - before, 1);
        EXPECT_FALSE(AlignedHrtf1(*Shipped(), 48000.0, false).Equaliser());
        eq = AcquireAlignedHrtf(Shipped(), 96000.0, true)->Equaliser().get();
        EXPECT_EQ(eq, a.Equaliser().get());
    }
    const long held = DiffuseFieldEq1::Computations();
    EXPECT_EQ(AcquireAlignedHrtf(Shipped(), 192000.0, true)->Equaliser().get(), eq);
    EXPECT_EQ(DiffuseFieldEq1::Computations(), held);
}

// A short response, 1 + 0.5 z^-1, is flattened over the band by a filter of
// minimum phase: its energy comes at once (a linear-phase filter of that
// magnitude would spread it around its middle), decaying as the exact
// inverse (-0.5)^k does.
TEST(DiffuseFieldEq1, FlattensAResponseWithMinimumPhase)
{
    const std::vector<double> response = {1.0, 0.5};
    const DiffuseFieldEq1 eq(UniformGrid(response));
    const std::vector<double>& filter = eq.Filter();
    ASSERT_GE(filter.size(), 16u);
    EXPECT_LE(filter.size(), 1024u);
    double total = 0.0, first = 0.0;
    for (size_t k = 0; k < filter.size(); ++k)
    {
        total += filter[k] * filter[k];
        first += k < 8 ? filter[k] * filter[k] : 0.0;
    }
    EXPECT_GT(first / total, 0.99);
    EXPECT_EQ(
        std::max_element(filter.begin(), filter.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }),
        filter.begin());
    std::vector<double> both(filter.size() + 1, 0.0);
    for (size_t i = 0; i < filter.size(); ++i)
        for (size_t j = 0; j < response.size(); ++j)
            both[i + j] += filter[i] * response[j];
    for (double hz = DiffuseFieldEq1::kFlatLowHz; hz <= DiffuseFieldEq1::kFlatHighHz; hz *= 1.05)
        EXPECT_NEAR(MagnitudeDb(both, hz), 0.0, 0.3) << hz << " Hz";
}

// Each row counts by the solid angle of its band: one row twice as loud
// raises the average by 3 times its share of the sphere the grid covers
// (-45 to 90 degrees).
TEST(DiffuseFieldEq1, RowsWeighByTheirSolidAngle)
{
    const double covered = Zone(-45.0, 90.0);
    for (const int row : {0, 4, 12, kHrtfElevations - 1})
    {
        const DiffuseFieldEq1 eq(UniformGrid({1.0}, row, {2.0}));
        const double power = 1.0 + 3.0 * RowZone(row) / covered;
        EXPECT_NEAR(eq.AveragePowerDb(1000.0), 10.0 * std::log10(power), 1e-9) << "row " << row;
        EXPECT_NEAR(eq.TargetGainDb(1000.0), -10.0 * std::log10(power), 1e-9) << "row " << row;
    }
}

// A comb whose notches (40 dB deep) fall on the equaliser's bins is boosted
// by at most kMaxBoostDb; below kLowHoldHz the gain eases back to 0 dB at DC,
// never beyond its value there, and above kHighHoldHz it is held.
TEST(DiffuseFieldEq1, LimitsTheBoostAndHoldsTheEdges)
{
    // Notches at odd multiples of 44100 / 2048 Hz.
    std::vector<double> comb(1025, 0.0);
    comb[0] = 1.0;
    comb[1024] = 0.99;
    const DiffuseFieldEq1 eq(UniformGrid(comb));
    const double notch = 7.0 * kDataRate / 2048.0, peak = 6.0 * kDataRate / 2048.0;
    double most = -1e9;
    for (double hz = 0.0; hz <= kDataRate / 2.0; hz += 1.0)
        most = std::max(most, eq.TargetGainDb(hz));
    EXPECT_LE(most, DiffuseFieldEq1::kMaxBoostDb + 1e-9);
    EXPECT_NEAR(eq.TargetGainDb(notch), DiffuseFieldEq1::kMaxBoostDb, 1e-9);
    EXPECT_NEAR(eq.TargetGainDb(peak), -20.0 * std::log10(1.99), 0.01);
    EXPECT_NEAR(eq.TargetGainDb(0.0), 0.0, 1e-9) << "no gain at DC";
    const double atLow = eq.TargetGainDb(DiffuseFieldEq1::kLowHoldHz);
    for (const double hz : {10.0, 25.0, 40.0})
        EXPECT_LE(std::fabs(eq.TargetGainDb(hz)), std::fabs(atLow) + 1e-9) << hz << " Hz";
    for (const double hz : {18100.0, 19000.0, 20000.0, 22050.0})
        EXPECT_EQ(eq.TargetGainDb(hz), eq.TargetGainDb(DiffuseFieldEq1::kHighHoldHz)) << hz << " Hz";
}
