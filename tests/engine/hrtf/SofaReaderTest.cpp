#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/hrtf/SofaReader.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/SofaWriter.h"

// SOFA files read in this process, as the plug-in reads them.
namespace
{
constexpr double kPi = 3.141592653589793;

// A 1 kHz tone under a Hann window, 8 ms from `start` seconds on: its
// spectrum is 80 dB down before the pass band of the lowest rate ends, so
// that its samples at any rate are the same sound.
double Burst(double t, double start)
{
    const double u = (t - start) / 0.008;
    if (u <= 0.0 || u >= 1.0)
        return 0.0;
    return 0.5 * (1.0 - std::cos(2.0 * kPi * u)) * std::sin(2.0 * kPi * 1000.0 * (t - start));
}

std::string Write(const TempFolder& folder, const std::string& name, const SofaSpec& spec)
{
    std::string path = folder.Path() + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteSofaFile(path, spec, error)) << error;
    return path;
}
}

// At every rate a file may have: the responses as if measured at 44100 Hz,
// and each ear's delay in samples of the file's rate scaled to 44100 Hz.
TEST(SofaReader, ResamplesEveryRateFrom8To384kHz)
{
    TempFolder folder;
    for (const double rate :
         {8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0, 47999.5})
    {
        SCOPED_TRACE(rate);
        SofaSpec spec;
        spec.sampleRate = rate;
        const int taps = static_cast<int>(std::lround(0.02 * rate));
        const double delay = std::round(0.001 * rate);  // samples, of the right ear
        for (const double azimuth : {30.0, 330.0})
        {
            SofaMeasurementSpec m;
            m.azimuth = azimuth;
            for (int k = 0; k < taps; ++k)
            {
                m.ir[0].push_back(Burst(k / rate, 0.002));
                m.ir[1].push_back(0.5 * Burst(k / rate, 0.0025));
            }
            m.delay[1] = delay;
            spec.measurements.push_back(m);
        }
        MeasuredSet set;
        std::string error;
        ASSERT_TRUE(ReadSofaSetHere(Write(folder, "rate.sofa", spec), 44100.0, set, error)) << error;
        ASSERT_EQ(set.measurements.size(), 2u);
        EXPECT_EQ(set.sampleRate, 44100.0);
        const long lead = std::lround(delay * 44100.0 / rate);
        for (const Measurement& m : set.measurements)
        {
            ASSERT_EQ(m.ear[0].size(), m.ear[1].size());
            EXPECT_NEAR(static_cast<double>(m.ear[1].size()), lead + taps * 44100.0 / rate, 2.0);
            double worst = 0.0;
            for (size_t k = 0; k < m.ear[0].size(); ++k)
            {
                const double t = k / 44100.0;
                worst = std::max(worst, std::fabs(m.ear[0][k] - Burst(t, 0.002)));
                worst = std::max(worst, std::fabs(m.ear[1][k] - 0.5 * Burst(t - lead / 44100.0, 0.0025)));
            }
            EXPECT_LT(worst, 1e-4);
        }
    }
}

// A set tilted past the pole names directions beyond 90 degrees of
// elevation: they are the directions on the other side.
TEST(SofaReader, AnElevationPastThePoleIsTheDirectionBeyondIt)
{
    SofaSpec spec;
    struct Position
    {
        double azimuth, elevation;  // SOFA's
        double dataAzimuth, dataElevation;
    };
    const Position positions[] = {{0.0, 93.0, 180.0, 87.0}, {90.0, -95.0, 90.0, -85.0}, {10.0, 45.0, 350.0, 45.0}};
    for (const Position& p : positions)
    {
        SofaMeasurementSpec m;
        m.azimuth = p.azimuth;
        m.elevation = p.elevation;
        m.ir[0] = {0.0, 1.0, 0.5};
        m.ir[1] = {0.0, 0.5, 0.25};
        spec.measurements.push_back(m);
    }
    TempFolder folder;
    MeasuredSet set;
    std::string error;
    ASSERT_TRUE(ReadSofaSetHere(Write(folder, "tilted.sofa", spec), 44100.0, set, error)) << error;
    ASSERT_EQ(set.measurements.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(set.measurements[k].azimuth, positions[k].dataAzimuth, 1e-4) << k;
        EXPECT_NEAR(set.measurements[k].elevation, positions[k].dataElevation, 1e-4) << k;
        EXPECT_NEAR(set.measurements[k].distance, 1.4, 1e-6) << k;
    }
    EXPECT_TRUE(IsReadableSet(set));
}
