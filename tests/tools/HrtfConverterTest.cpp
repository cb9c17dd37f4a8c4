#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfLoader.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/DataFolderWriter.h"
#include "tools/cirrane/HrtfConverter.h"

namespace
{
// A synthetic measurement: unit impulses, the left one at `leftAt`, the right
// one `itd` samples later and `rightGain` as loud.
Measurement Impulses(double elevation, double azimuth, int leftAt = 40, int itd = 0, double rightGain = 1.0)
{
    Measurement m;
    m.elevation = elevation;
    m.azimuth = azimuth;
    m.distance = 1.4;
    m.ear[0] = Impulse(256, leftAt, 0.5);
    m.ear[1] = Impulse(256, leftAt + itd, 0.5 * rightGain);
    return m;
}

// Every 10 degrees of azimuth on every elevation, both halves of the circle.
MeasuredSet FullSet(const std::function<Measurement(double, double)>& make = [](double e, double a) {
    return Impulses(e, a);
})
{
    MeasuredSet set;
    set.sampleRate = 44100;
    for (int e = -40; e <= 90; e += 10)
        for (int a = 0; a < 360; a += e == 90 ? 360 : 10)
            set.measurements.push_back(make(e, a));
    return set;
}

// The pointer goes into c.files and holds only while that vector is unchanged; null means that no
// file was made for the direction.
const DataFile* Find(const ConvertedSet& c, int elevation, int azimuth)
{
    for (const DataFile& f : c.files)
        if (f.elevation == elevation && f.azimuth == azimuth)
            return &f;
    return nullptr;
}

// Degrees from the front, either way round (0 to 180).
double Lateral(double azimuth)
{
    return std::fabs(std::remainder(azimuth, 360.0));
}

// Returns the error text, empty on success, and checks on the way that the result and the text
// agree.
std::string Convert(const MeasuredSet& set, ConvertedSet& out)
{
    std::string error;
    const bool ok = ConvertMeasuredSet(set, out, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
}
}

TEST(HrtfConverter, OneFilePerGridDirectionOnTheRightHalf)
{
    ConvertedSet c;
    ASSERT_EQ(Convert(FullSet(), c), "");
    EXPECT_EQ(c.files.size(), static_cast<size_t>(kGridDirections));
    EXPECT_EQ(DescribeGridCoverage(c.coverage),
              "covers 2354 of 2354 grid directions (248 measured, 2106 interpolated)");
    ASSERT_NE(Find(c, -40, 0), nullptr);
    EXPECT_EQ(Find(c, -40, 0)->made, GridSource::kMeasured);
    ASSERT_NE(Find(c, 0, 5), nullptr);
    EXPECT_EQ(Find(c, 0, 5)->made, GridSource::kInterpolated);
    EXPECT_EQ(Find(c, 0, 5)->source, -1);
    EXPECT_NE(Find(c, 80, 180), nullptr);
    EXPECT_NE(Find(c, 90, 0), nullptr);
    EXPECT_EQ(Find(c, 90, 1), nullptr) << "overhead is one file";
    EXPECT_EQ(Find(c, 0, 190), nullptr);
}

// Only a measurement of the file's own direction (within a hundredth of a
// degree) is the file; one nearby joins the interpolation.
TEST(HrtfConverter, AMeasurementIsAFileOnlyAtItsOwnDirection)
{
    MeasuredSet set = FullSet();
    const size_t first = set.measurements.size();
    set.measurements.push_back(Impulses(0.004, 45.003, 40, 0, 0.5));  // file 0/45
    set.measurements.push_back(Impulses(0.3, 46.0, 40, 0, 0.25));     // near 0/46, not it
    set.measurements.push_back(Impulses(88.0, 123.0));                // near overhead, not it
    ConvertedSet c;
    ASSERT_EQ(Convert(set, c), "");
    EXPECT_EQ(Find(c, 0, 45)->made, GridSource::kMeasured);
    EXPECT_EQ(Find(c, 0, 45)->source, static_cast<int>(first));
    EXPECT_EQ(Find(c, 0, 46)->made, GridSource::kInterpolated);
    EXPECT_EQ(Find(c, 90, 0)->made, GridSource::kMeasured);
    EXPECT_NE(Find(c, 90, 0)->source, static_cast<int>(first + 2));
}

// Sets that miss parts of the grid convert: the directions around a gap are
// interpolated across it, and only what no measurements surround takes the
// nearest one.
TEST(HrtfConverter, ConvertsSetsThatMissPartsOfTheGrid)
{
    struct Case
    {
        const char* what;
        std::function<bool(double, double)> keep;
        const char* coverage;
    };
    const Case cases[] = {
        {"no elevation -40", [](double e, double) { return e != -40; },
         "covers 2173 of 2354 grid directions (229 measured, 1944 interpolated), the other 181 take the nearest "
         "measurement (up to 11 degrees away)"},
        {"no front at 20", [](double e, double a) { return !(e == 20 && a == 0); },
         "covers 2354 of 2354 grid directions (247 measured, 2107 interpolated)"},
        // On both sides: a measurement on the left stands in for its mirror image.
        {"gap at 50", [](double e, double a) { return !(e == 50 && Lateral(a) > 30 && Lateral(a) < 80); },
         "covers 2354 of 2354 grid directions (244 measured, 2110 interpolated)"},
        {"short of 180", [](double e, double a) { return !(e == 0 && Lateral(a) > 140); },
         "covers 2354 of 2354 grid directions (244 measured, 2110 interpolated)"},
        {"nothing overhead", [](double e, double) { return e != 90; },
         "covers 2354 of 2354 grid directions (247 measured, 2107 interpolated)"},
        {"30-degree steps", [](double, double a) { return static_cast<int>(a) % 30 == 0; },
         "covers 2354 of 2354 grid directions (92 measured, 2262 interpolated)"},
    };
    for (const Case& c : cases)
    {
        MeasuredSet set = FullSet();
        std::erase_if(set.measurements, [&](const Measurement& m) { return !c.keep(m.elevation, m.azimuth); });
        ConvertedSet out;
        EXPECT_EQ(Convert(set, out), "") << c.what;
        EXPECT_EQ(DescribeGridCoverage(out.coverage), c.coverage) << c.what;
        EXPECT_EQ(out.files.size(), static_cast<size_t>(kGridDirections)) << c.what;
    }
}

TEST(HrtfConverter, RefusesBadResponses)
{
    ConvertedSet out;
    MeasuredSet wrongRate = FullSet();
    wrongRate.sampleRate = 48000;
    EXPECT_EQ(Convert(wrongRate, out), "the set is at 48000 Hz, not 44100 Hz");

    MeasuredSet silent = FullSet();
    for (auto& ear : silent.measurements[5].ear)
        std::fill(ear.begin(), ear.end(), 0.0);
    EXPECT_EQ(Convert(silent, out), "measurement 5 (elevation -40, azimuth 50) is silent in the left ear");

    MeasuredSet nan = FullSet();
    nan.measurements[3].ear[1][7] = std::nan("");
    EXPECT_NE(Convert(nan, out).find("not a finite number"), std::string::npos);

    // One response far louder than the rest lifts the calibrated level past full scale.
    MeasuredSet loud = FullSet([](double e, double a) {
        Measurement m = Impulses(e, a);
        if (e == 0 && a == 90)
            m.ear[1][40] = 500.0;
        return m;
    });
    const std::string error = Convert(loud, out);
    EXPECT_NE(error.find("would clip"), std::string::npos) << error;
    EXPECT_NE(error.find("elevation 0 azimuth 90"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(HrtfConverter, WindowsFromJustBeforeThePairsOnset)
{
    // Left impulse at 100, right 20 samples later and half as loud, and a
    // late tail on the left that runs into the fade.
    MeasuredSet set = FullSet([](double e, double a) {
        Measurement m = Impulses(e, a, 100, 20, 0.5);
        for (int k = 100 + 108; k < 256; ++k)
            m.ear[0][static_cast<size_t>(k)] = 0.1;
        return m;
    });
    ConvertedSet c;
    ASSERT_EQ(Convert(set, c), "");
    const DataFile* f = Find(c, 0, 90);
    ASSERT_NE(f, nullptr);
    auto left = [&](int k) { return f->frames[2 * static_cast<size_t>(k)]; };
    auto right = [&](int k) { return f->frames[2 * static_cast<size_t>(k) + 1]; };
    EXPECT_NE(left(kLeadTaps), 0);
    EXPECT_NEAR(right(kLeadTaps + 20) * 2, left(kLeadTaps), 1);
    for (int k = 0; k < kDataTaps; ++k)
    {
        if (k != kLeadTaps)
        {
            EXPECT_EQ(left(k) == 0, k < kDataTaps - kFadeTaps) << k;
        }
        if (k != kLeadTaps + 20)
        {
            EXPECT_EQ(right(k), 0) << k;
        }
    }
    // The fade falls steadily to almost nothing.
    for (int k = kDataTaps - kFadeTaps + 1; k < kDataTaps; ++k)
        EXPECT_LT(left(k), left(k - 1)) << k;
    EXPECT_LT(std::abs(left(kDataTaps - 1)), std::abs(left(kDataTaps - kFadeTaps)) / 20);
}

TEST(HrtfConverter, CalibratedSoThatTheGridAveragePowerGainIsOne)
{
    // Louder towards the right, quieter overhead: the scale must reflect the
    // grid as the loader fills it, which the loaded folder shows directly.
    MeasuredSet set = FullSet([](double e, double a) {
        Measurement m = Impulses(e, a, 40, 10, 1.0 + 0.5 * std::sin(a * 3.141592653589793 / 180));
        for (auto& ear : m.ear)
            for (double& x : ear)
                x *= 1.0 - e / 200;
        return m;
    });
    ConvertedSet c;
    ASSERT_EQ(Convert(set, c), "");
    EXPECT_GT(c.levelScale, 0.0);
    EXPECT_LT(c.peakDbfs, 0.0);

    TempFolder root;
    const std::string folder = root.Path() + "/data";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(c, folder, error)) << error;
    const auto loaded = LoadHrtfSet(folder.c_str());
    EXPECT_EQ(loaded->MeasuredDirections(), static_cast<int>(c.files.size()));
    EXPECT_EQ(HrtfSetProblem(folder, *loaded), "") << "what the importer writes, the loader finds complete";
    double gain = 0.0;
    SampleBuf r;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            for (int ear = 0; ear < 2; ++ear)
            {
                ASSERT_TRUE(loaded->FetchResponse(r, i, a, ear));
                for (int k = 0; k < r.Size(); ++k)
                    gain += 4.0 * r[k] * r[k];
            }
    EXPECT_NEAR(gain / (kHrtfElevations * kHrtfAzimuths * 2), 1.0, 1e-3);

    // Channel 0 is the left ear: at azimuth 90 the right (channel 1) is 1.5 times as loud.
    SampleBuf l90, r90;
    ASSERT_TRUE(loaded->FetchResponse(l90, 4, 90, 0));
    ASSERT_TRUE(loaded->FetchResponse(r90, 4, 90, 1));
    EXPECT_NEAR(r90[kLeadTaps + 10], 1.5 * l90[kLeadTaps], 1e-4);
}

// The data files `hrtf import` writes load as the set the plug-in builds from
// the same file in memory, to within the files' 16-bit rounding.
TEST(HrtfConverter, TheFilesLoadAsThePluginsSet)
{
    const MeasuredSet set = FullSet([](double e, double a) {
        Measurement m = Impulses(e, a, 40, static_cast<int>(std::lround(8 * std::sin(a * 3.141592653589793 / 180))),
                                 1.0 + 0.5 * std::sin(a * 3.141592653589793 / 180));
        m.ear[0][41] = 0.2 * std::cos(e * 3.141592653589793 / 180);
        return m;
    });
    ConvertedSet c;
    ASSERT_EQ(Convert(set, c), "");
    TempFolder root;
    const std::string folder = root.Path() + "/data";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(c, folder, error)) << error;
    const auto loaded = LoadHrtfSet(folder.c_str());

    GridSet grid;
    ASSERT_TRUE(ConvertToGrid(set, grid, error)) << error;
    const auto built = BuildGridHrtf(grid);
    EXPECT_EQ(built->MeasuredDirections(), loaded->MeasuredDirections());
    SampleBuf a, b;
    double worst = 0.0;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int az = 0; az < kHrtfAzimuths; ++az)
            for (int ear = 0; ear < 2; ++ear)
            {
                ASSERT_TRUE(built->FetchResponse(a, i, az, ear));
                ASSERT_TRUE(loaded->FetchResponse(b, i, az, ear));
                ASSERT_EQ(a.Size(), b.Size());
                for (int k = 0; k < a.Size(); ++k)
                    worst = std::max(worst, std::fabs(a[k] - b[k]));
            }
    EXPECT_LE(worst, 0.5 / 32767 + 1e-12);
}
