#include <gtest/gtest.h>

#include <cmath>

#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfLoader.h"

// The data folder that ships with the plug-in, read through the loader and the
// direction synthesis as the engine uses them.
namespace
{
constexpr double kPi = 3.141592653589793;

const HRTF& Shipped()
{
    static const std::unique_ptr<HRTF> set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    return *set;
}

// Flight time in seconds from a source 1.4 m away at data direction (E, A) to
// ear 0 (x = -0.11 m) or ear 1 (x = +0.11 m); the engine's head model at SourceWidth 1.
double EarDelay(int ear, double E, double A)
{
    const double theta = (A - 90) * kPi / 180, phi = (E - 90) * kPi / 180;
    const double x = -1.4 * std::cos(theta) * std::sin(phi);
    const double y = -1.4 * std::sin(theta) * std::sin(phi);
    const double z = -1.4 * std::cos(phi);
    const double ex = ear == 0 ? -0.11 : 0.11;
    return std::sqrt((ex - x) * (ex - x) + y * y + z * z) / 340;
}

struct EarResponse
{
    double energy;
    int onset;
};

EarResponse Build(int ear, double E, double A)
{
    SampleBuf r;
    EXPECT_TRUE(Shipped().BuildResponse(r, ear, 1024, E, A, EarDelay(ear, E, A)));
    EarResponse out{0.0, -1};
    for (int i = 0; i < r.Size(); ++i)
    {
        out.energy += r[i] * r[i];
        if (out.onset < 0 && std::fabs(r[i]) >= 0.002)
            out.onset = i;
    }
    return out;
}

double Db(double energyRatio)
{
    return 10 * std::log10(energyRatio);
}
}

TEST(ShippedHrtf, CoversTheWholeGrid)
{
    const HRTF& set = Shipped();
    ASSERT_GT(set.MeasuredDirections(), 0) << "no data files in " CIRRANE_RESOURCE_DIR;
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        EXPECT_TRUE(set.IsMeasured(i, 0)) << "elevation index " << i;
        EXPECT_GE(set.MeasuredDirections(i), 1);
    }
    EXPECT_EQ(set.MeasuredDirections(), 368);
    EXPECT_EQ(HrtfSetProblem(CIRRANE_RESOURCE_DIR, set), "");
    SampleBuf r;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < 2; ++ear)
                ASSERT_TRUE(set.FetchResponse(r, i, a, ear));
}

TEST(ShippedHrtf, OutputPowerEqualsInputPowerOnAverage)
{
    // White noise through the engine: 2 x (x convolved with h), so the power
    // gain of a slot is 4 times its energy; averaged over the grid it is 1.
    double total = 0.0;
    SampleBuf r;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < 2; ++ear)
            {
                ASSERT_TRUE(Shipped().FetchResponse(r, i, a, ear));
                for (int k = 0; k < r.Size(); ++k)
                    total += 4.0 * r[k] * r[k];
            }
    EXPECT_NEAR(total / (kHrtfElevations * kHrtfAzimuths * 2), 1.0, 0.01);
}

TEST(ShippedHrtf, TheNearEarIsLouderAndHearsFirst)
{
    // Data azimuth 90 is to the right: ear 1, output channel 1.
    for (double E : {-30.0, 0.0, 30.0})
    {
        const EarResponse right90[2] = {Build(0, E, 90), Build(1, E, 90)};
        EXPECT_GT(Db(right90[1].energy / right90[0].energy), 6.0) << "E " << E;
        EXPECT_LT(right90[1].onset, right90[0].onset) << "E " << E;

        const EarResponse left270[2] = {Build(0, E, 270), Build(1, E, 270)};
        EXPECT_GT(Db(left270[0].energy / left270[1].energy), 6.0) << "E " << E;
        EXPECT_LT(left270[0].onset, left270[1].onset) << "E " << E;
    }
    // Everywhere on the right half the right ear is louder.
    for (double A = 20; A <= 160; A += 10)
        EXPECT_GT(Db(Build(1, 0, A).energy / Build(0, 0, A).energy), 3.0) << "A " << A;
}

TEST(ShippedHrtf, FrontAndBackAreBalanced)
{
    // Within 0.5 dB and one sample between the ears.
    for (double A : {0.0, 180.0})
        for (double E : {-40.0, 0.0, 40.0})
        {
            const EarResponse l = Build(0, E, A), r = Build(1, E, A);
            EXPECT_LT(std::fabs(Db(l.energy / r.energy)), 0.5) << "E " << E << " A " << A;
            EXPECT_LE(std::abs(l.onset - r.onset), 1) << "E " << E << " A " << A;
        }
}
