#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <thread>
#include <vector>

#include "engine/convolution/FftPlans1.h"
#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/SharedAlignedHrtf.h"
#include "engine/hrtf/SharedHrtfSet.h"
#include "tests/support/AllocationCounter.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kDataRate = 44100.0;

std::shared_ptr<const HRTF> Shipped()
{
    static const std::shared_ptr<const HRTF> set = AcquireHrtfSet(CIRRANE_RESOURCE_DIR);
    return set;
}

struct Direction
{
    double E, A;
};

// Measured, mirrored, between measurements, between rows, overhead and across 0/360.
constexpr Direction kDirections[] = {
    {0.0, 0.0},    {0.0, 90.0},  {0.0, 270.0}, {0.0, 37.5},    {-40.0, 123.4}, {10.0, 200.7},
    {45.0, 315.2}, {80.0, 12.3}, {90.0, 0.0},  {-25.0, 181.0}, {30.0, 359.6},
};

// |H(hz)| of h at rate fs, evaluated directly: the limit of a zero-padded FFT,
// at frequencies common to every rate.
double Magnitude(const SampleBuf& h, double hz, double fs)
{
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * kPi * hz / fs);
    std::complex<double> turn = 1.0;
    for (int i = 0; i < h.Size(); ++i)
    {
        sum += h[i] * turn;
        turn *= step;
    }
    return std::abs(sum);
}

// Seconds to the first crossing of a tenth of the peak magnitude,
// interpolated between the samples around it.
double OnsetSeconds(const SampleBuf& h, double fs)
{
    double peak = 0.0;
    for (int i = 0; i < h.Size(); ++i)
        peak = std::max(peak, std::fabs(h[i]));
    const double level = AlignedHrtf1::kOnsetThreshold * peak;
    for (int i = 1; i < h.Size(); ++i)
    {
        if (std::fabs(h[i]) < level)
            continue;
        const double before = std::fabs(h[i - 1]);
        return (i - 1 + (level - before) / (std::fabs(h[i]) - before)) / fs;
    }
    return -1.0;
}

// Energy of h between lo and hi Hz.
double BandEnergy(const SampleBuf& h, double fs, double lo, double hi)
{
    const int n = NextPow2(std::max(4096, 2 * h.Size()));
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    std::copy(h.Data(), h.Data() + h.Size(), x.begin());
    std::vector<Complex> bins(static_cast<size_t>(n / 2 + 1));
    FftPlans1::RealForward(x.data(), bins.data(), n);
    double energy = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const double hz = k * fs / n;
        if (hz >= lo && hz <= hi)
            energy += bins[static_cast<size_t>(k)].re * bins[static_cast<size_t>(k)].re +
                      bins[static_cast<size_t>(k)].im * bins[static_cast<size_t>(k)].im;
    }
    return energy;
}

double Energy(const SampleBuf& h)
{
    double e = 0.0;
    for (int i = 0; i < h.Size(); ++i)
        e += h[i] * h[i];
    return e;
}

// A set holding one short response (a smooth rise, then a dip) in every slot
// of the given rows, both ears.
std::unique_ptr<HRTF> RowsOnly(std::initializer_list<int> rows)
{
    auto set = std::make_unique<HRTF>(kDataRate);
    SampleBuf r;
    const double samples[] = {0.0, 0.1, 0.4, 0.8, 1.0, 0.8, 0.4, 0.1, 0.0, -0.2, 0.1};
    r.Append(samples, 11);
    for (const int e : rows)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < kHrtfEars; ++ear)
                set->StoreResponse(r, e, a, ear);
    return set;
}
}

// The same direction at every host rate has the magnitude it has at the data
// rate, over the band both rates carry. The responses carry data rate / host
// rate in their level, so |H| compares directly.
TEST(AlignedHrtf1, MagnitudeIsTheSameAtEveryRate)
{
    for (const bool eq : {false, true})
    {
        const AlignedHrtf1 reference(*Shipped(), kDataRate, eq);
        for (const double fs : {8000.0, 22050.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0})
        {
            const AlignedHrtf1 source(*Shipped(), fs, eq);
            ASSERT_EQ(source.SampleRate(), fs);
            const double top = std::min(16000.0, 0.9 * std::min(fs, kDataRate) / 2.0);
            double worst = 0.0;
            for (const Direction& d : kDirections)
                for (int ear = 0; ear < kHrtfEars; ++ear)
                {
                    SampleBuf h, r;
                    ASSERT_TRUE(source.BuildResponse(h, ear, d.E, d.A));
                    ASSERT_TRUE(reference.BuildResponse(r, ear, d.E, d.A));
                    ASSERT_EQ(h.Size(), source.Length());
                    for (int k = 0; k < 120; ++k)
                    {
                        const double hz = 100.0 * std::pow(top / 100.0, k / 119.0);
                        const double db = 20.0 * std::log10(Magnitude(h, hz, fs) / Magnitude(r, hz, kDataRate));
                        worst = std::max(worst, std::fabs(db));
                    }
                }
            EXPECT_LT(worst, 0.1) << "dB at " << fs << " Hz, equaliser " << eq;
        }
    }
}

// At the data rate and above, every response starts at kAlignedOnsetSeconds,
// within one sample of the data rate. (Below it the response is band-limited
// to the lower Nyquist frequency, which moves a threshold crossing by up to
// two of its samples.)
TEST(AlignedHrtf1, OnsetSitsAtOneMillisecond)
{
    for (const bool eq : {false, true})
        for (const double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        {
            const AlignedHrtf1 source(*Shipped(), fs, eq);
            for (const Direction& d : kDirections)
                for (int ear = 0; ear < kHrtfEars; ++ear)
                {
                    SampleBuf h;
                    ASSERT_TRUE(source.BuildResponse(h, ear, d.E, d.A));
                    EXPECT_NEAR(OnsetSeconds(h, fs), kAlignedOnsetSeconds, 1.0 / kDataRate)
                        << fs << " Hz, equaliser " << eq << ", E " << d.E << " A " << d.A << " ear " << ear;
                }
        }
}

// Along a row the response changes a little with every half degree; the data
// folder's grid repeats a measurement up to the next one and then jumps.
TEST(AlignedHrtf1, ChangesSmoothlyAlongARow)
{
    const AlignedHrtf1 source(*Shipped(), 48000.0, false);
    for (int ear = 0; ear < kHrtfEars; ++ear)
    {
        double aligned = 0.0, grid = 0.0;
        SampleBuf a, b, c, d;
        for (double A = 0.0; A < 360.0; A += 0.5)
        {
            ASSERT_TRUE(source.BuildResponse(a, ear, 0.0, A));
            ASSERT_TRUE(source.BuildResponse(b, ear, 0.0, A + 0.5));
            ASSERT_TRUE(Shipped()->BuildResponse(c, ear, 256, 0.0, A, 0.0));
            ASSERT_TRUE(Shipped()->BuildResponse(d, ear, 256, 0.0, A + 0.5, 0.0));
            const auto step = [](const SampleBuf& x, const SampleBuf& y) {
                double diff = 0.0;
                for (int i = 0; i < x.Size(); ++i)
                    diff += (x[i] - y[i]) * (x[i] - y[i]);
                return std::sqrt(diff / Energy(x));
            };
            aligned = std::max(aligned, step(a, b));
            grid = std::max(grid, step(c, d));
        }
        EXPECT_LT(aligned, 0.15) << "largest change over half a degree, ear " << ear;
        EXPECT_GT(grid, 0.5) << "the data folder's staircase, ear " << ear;
    }
}

// Halfway between two neighbouring measurements the response keeps the high
// frequencies of both: aligned to a fraction of a sample, they add without a
// comb (aligned by whole samples, the shipped set loses 0.3 dB on average
// and 4 dB at worst between 4 and 16 kHz).
TEST(AlignedHrtf1, NeighboursInterpolateWithoutCombing)
{
    const double fs = 48000.0;
    const AlignedHrtf1 source(*Shipped(), fs, false);
    double sum = 0.0, worst = 0.0;
    int pairs = 0;
    for (int e = 0; e < kHrtfElevations - 1; ++e)
    {
        std::vector<int> measured;
        for (int a = 0; a < kHrtfAzimuths; ++a)
            if (Shipped()->IsMeasured(e, a <= kHrtfLastFileAzimuth ? a : kHrtfAzimuths - a))
                measured.push_back(a);
        ASSERT_GT(measured.size(), 1u);
        for (size_t j = 0; j < measured.size(); ++j)
        {
            const int from = measured[j];
            const int to = j + 1 < measured.size() ? measured[j + 1] : measured[0] + kHrtfAzimuths;
            const double E = HrtfElevationOfIndex(e);
            for (int ear = 0; ear < kHrtfEars; ++ear)
            {
                SampleBuf x, y, mid;
                ASSERT_TRUE(source.BuildResponse(x, ear, E, from));
                ASSERT_TRUE(source.BuildResponse(y, ear, E, to % kHrtfAzimuths));
                ASSERT_TRUE(source.BuildResponse(mid, ear, E, std::fmod(0.5 * (from + to), 360.0)));
                const double kept = BandEnergy(mid, fs, 4000.0, 16000.0) /
                                    (0.5 * (BandEnergy(x, fs, 4000.0, 16000.0) + BandEnergy(y, fs, 4000.0, 16000.0)));
                const double db = 10.0 * std::log10(kept);
                sum += db;
                worst = std::min(worst, db);
                ++pairs;
            }
        }
    }
    EXPECT_GT(sum / pairs, -0.2) << "mean dB over " << pairs << " pairs";
    EXPECT_GT(worst, -3.0);
}

// Without the equaliser a measured direction plays at the level the grid's
// rendering gives: twice the measured response (its shift keeps its energy).
TEST(AlignedHrtf1, LevelIsTwiceTheMeasuredResponse)
{
    const AlignedHrtf1 source(*Shipped(), kDataRate, false);
    for (const Direction d : {Direction{0.0, 0.0}, Direction{0.0, 90.0}, Direction{-40.0, 270.0}, Direction{90.0, 0.0}})
        for (int ear = 0; ear < kHrtfEars; ++ear)
        {
            SampleBuf h, measured;
            ASSERT_TRUE(source.BuildResponse(h, ear, d.E, d.A));
            ASSERT_TRUE(
                Shipped()->FetchResponse(measured, (static_cast<int>(d.E) + 40) / 10, static_cast<int>(d.A), ear));
            EXPECT_NEAR(Energy(h) / (4.0 * Energy(measured)), 1.0, 0.005) << "E " << d.E << " A " << d.A;
        }
}

// Rows by exact-linear elevation weight, whole-degree slots by the fraction
// of the azimuth, across 359/0 too.
TEST(AlignedHrtf1, MixesTheFourSurroundingSlots)
{
    const AlignedHrtf1 source(*Shipped(), 48000.0, false);
    const auto at = [&](double E, double A) {
        SampleBuf h;
        EXPECT_TRUE(source.BuildResponse(h, 1, E, A));
        return h;
    };
    struct Case
    {
        double E, A;
        double e0, e1, u;  // rows (degrees) and the weight of e1
        double a0, a1, v;  // whole-degree azimuths and the weight of a1
    };
    const Case cases[] = {
        {5.0, 17.0, 0.0, 10.0, 0.5, 17.0, 18.0, 0.0},    {-37.5, 10.25, -40.0, -30.0, 0.25, 10.0, 11.0, 0.25},
        {90.0, 359.5, 90.0, 90.0, 0.0, 359.0, 0.0, 0.5}, {-50.0, 361.75, -40.0, -40.0, 0.0, 1.0, 2.0, 0.75},
        {62.0, -0.5, 60.0, 70.0, 0.2, 359.0, 0.0, 0.5},
    };
    for (const Case& c : cases)
    {
        const SampleBuf h = at(c.E, c.A);
        const SampleBuf s00 = at(c.e0, c.a0), s01 = at(c.e0, c.a1), s10 = at(c.e1, c.a0), s11 = at(c.e1, c.a1);
        for (int i = 0; i < h.Size(); ++i)
        {
            const double expected =
                (1 - c.u) * ((1 - c.v) * s00[i] + c.v * s01[i]) + c.u * ((1 - c.v) * s10[i] + c.v * s11[i]);
            ASSERT_NEAR(h[i], expected, 1e-12) << "E " << c.E << " A " << c.A << " sample " << i;
        }
    }
}

// A set with data on some rows only builds where every slot it weighs has
// data; a set without responses, or an unusable rate, builds nothing.
TEST(AlignedHrtf1, FailsOnlyWhereDataIsMissing)
{
    const auto rows = RowsOnly({4, 5});
    const auto empty = std::make_unique<HRTF>(kDataRate);
    struct Case
    {
        const HRTF* set;
        double rate;
        double E, A;
        bool built;
    };
    const Case cases[] = {
        {rows.get(), 48000.0, 0.0, 12.3, true},      {rows.get(), 48000.0, 10.0, 200.0, true},
        {rows.get(), 48000.0, 7.5, 200.0, true},     {rows.get(), 48000.0, 15.0, 20.0, false},
        {rows.get(), 48000.0, -5.0, 20.0, false},    {rows.get(), 48000.0, NAN, 20.0, false},
        {rows.get(), 48000.0, 0.0, INFINITY, false}, {empty.get(), 48000.0, 0.0, 0.0, false},
        {rows.get(), 0.0, 0.0, 0.0, false},          {rows.get(), NAN, 0.0, 0.0, false},
    };
    for (const Case& c : cases)
    {
        const AlignedHrtf1 source(*c.set, c.rate, false);
        SampleBuf h;
        EXPECT_EQ(source.BuildResponse(h, 0, c.E, c.A), c.built) << "E " << c.E << " A " << c.A << " rate " << c.rate;
        if (c.built)
        {
            EXPECT_EQ(h.Size(), source.Length());
            EXPECT_NEAR(OnsetSeconds(h, c.rate), kAlignedOnsetSeconds, 1.0 / kDataRate);
        }
    }
    SampleBuf h;
    EXPECT_FALSE(AlignedHrtf1(*rows, 48000.0, false).BuildResponse(h, 2, 0.0, 0.0)) << "no third ear";
}

TEST(AlignedHrtf1, BuildingAResponseAllocatesNothing)
{
    if (!AllocationCounter::Counting())
        GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    const AlignedHrtf1 source(*Shipped(), 96000.0, true);
    SampleBuf h;
    h.Reserve(source.Length());
    AllocationCounter::Arm();
    bool built = true;
    for (double A = -10.0; A < 370.0; A += 3.7)
        for (int ear = 0; ear < kHrtfEars; ++ear)
            built = source.BuildResponse(h, ear, A / 4.0 - 40.0, A) && built;
    EXPECT_EQ(AllocationCounter::Disarm(), 0);
    EXPECT_TRUE(built);
}

// One copy per (set, rate, equaliser) while anyone holds it, freed with the last.
TEST(SharedAlignedHrtf, OneCopyPerSetRateAndEqualiser)
{
    const auto other = std::shared_ptr<const HRTF>(RowsOnly({4}));
    auto a = AcquireAlignedHrtf(Shipped(), 48000.0, false);
    auto b = AcquireAlignedHrtf(Shipped(), 48000.0, false);
    const auto c = AcquireAlignedHrtf(Shipped(), 48000.0, true);
    const auto d = AcquireAlignedHrtf(Shipped(), 96000.0, false);
    const auto e = AcquireAlignedHrtf(other, 48000.0, false);
    ASSERT_TRUE(a && c && d && e);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_NE(a.get(), d.get());
    EXPECT_NE(a.get(), e.get());
    EXPECT_TRUE(c->DiffuseEq());
    EXPECT_FALSE(a->DiffuseEq());
    EXPECT_EQ(AcquireAlignedHrtf(nullptr, 48000.0, false), nullptr);

    const std::weak_ptr<const AlignedHrtf1> watch = a;
    a.reset();
    EXPECT_FALSE(watch.expired()) << "b still holds it";
    b.reset();
    EXPECT_TRUE(watch.expired()) << "freed with the last holder";
    EXPECT_EQ(AcquireAlignedHrtf(Shipped(), 48000.0, false)->SampleRate(), 48000.0);
}

TEST(SharedAlignedHrtf, ConcurrentFirstRequestsBuildOnce)
{
    std::vector<std::shared_ptr<const AlignedHrtf1>> got(6);
    std::vector<std::thread> threads;
    threads.reserve(got.size());
    for (auto& slot : got)
        threads.emplace_back([&slot] { slot = AcquireAlignedHrtf(Shipped(), 88200.0, true); });
    for (std::thread& t : threads)
        t.join();
    for (const auto& source : got)
        EXPECT_EQ(source.get(), got[0].get());
}
