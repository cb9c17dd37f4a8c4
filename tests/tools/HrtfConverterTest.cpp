#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

const DataFile* Find(const ConvertedSet& c, int elevation, int azimuth)
{
    for (const DataFile& f : c.files)
        if (f.elevation == elevation && f.azimuth == azimuth)
            return &f;
    return nullptr;
}

std::string Convert(const MeasuredSet& set, ConvertedSet& out)
{
    std::string error;
    const bool ok = ConvertMeasuredSet(set, out, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return error;
}
}

TEST(HrtfConverter, OneFilePerMeasuredDirectionOnTheRightHalf)
{
    ConvertedSet c;
    ASSERT_EQ(Convert(FullSet(), c), "");
    EXPECT_EQ(c.files.size(), 13u * 19u + 1u);
    EXPECT_NE(Find(c, -40, 0), nullptr);
    EXPECT_NE(Find(c, 80, 180), nullptr);
    EXPECT_NE(Find(c, 90, 0), nullptr);
    EXPECT_EQ(Find(c, 0, 190), nullptr);
    EXPECT_EQ(Find(c, 0, 5), nullptr);
    EXPECT_NEAR(c.worstOffsetDegrees, 0.0, 1e-5);
}

TEST(HrtfConverter, PicksTheNearestMeasurementWithinTolerance)
{
    MeasuredSet set = FullSet();
    const size_t first = set.measurements.size();
    set.measurements.push_back(Impulses(1.0, 45.3, 40, 0, 0.5));    // file 0/45 from here...
    set.measurements.push_back(Impulses(-0.4, 44.8, 40, 0, 0.25));  // ...no, this one is nearer
    set.measurements.push_back(Impulses(12.6, 33.0));               // beyond 2.5 degrees of elevation 10
    set.measurements.push_back(Impulses(0.0, 359.7));               // rounds to azimuth 0 (360)
    set.measurements.push_back(Impulses(88.0, 123.0));              // overhead ring: azimuth 0
    ConvertedSet c;
    ASSERT_EQ(Convert(set, c), "");
    ASSERT_NE(Find(c, 0, 45), nullptr);
    EXPECT_EQ(Find(c, 0, 45)->source, static_cast<int>(first + 1));
    EXPECT_EQ(Find(c, 10, 33), nullptr);
    EXPECT_NE(Find(c, 0, 0)->source, static_cast<int>(first + 3));   // exactly 0 beats 359.7
    EXPECT_NE(Find(c, 90, 0)->source, static_cast<int>(first + 4));  // exactly overhead beats 88
    EXPECT_NEAR(c.worstOffsetDegrees, std::hypot(0.4, 0.2), 1e-3);
}

TEST(HrtfConverter, RefusesASetThatCoversTooLittle)
{
    struct Case
    {
        const char* what;
        std::function<bool(double, double)> keep;
        const char* message;
    };
    const Case cases[] = {
        {"no elevation -40", [](double e, double) { return e != -40; }, "elevation -40 has no measurement"},
        {"no front at 20", [](double e, double a) { return !(e == 20 && a == 0); },
         "elevation 20 has no measurement at azimuth 0"},
        {"gap at 50", [](double e, double a) { return !(e == 50 && a > 30 && a < 80); },
         "elevation 50 has no measurement between azimuths 30 and 80"},
        {"short of 180", [](double e, double a) { return !(e == 0 && a > 140 && a < 200); },
         "elevation 0 has no measurement between azimuths 140 and 180"},
        {"nothing overhead", [](double e, double) { return e != 90; }, "elevation 90 has no measurement"},
    };
    for (const Case& c : cases)
    {
        MeasuredSet set = FullSet();
        std::erase_if(set.measurements, [&](const Measurement& m) { return !c.keep(m.elevation, m.azimuth); });
        ConvertedSet out;
        const std::string error = Convert(set, out);
        EXPECT_NE(error.find("covers too little"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // Gaps of 30 degrees are enough.
    MeasuredSet sparse = FullSet();
    std::erase_if(sparse.measurements, [](const Measurement& m) { return static_cast<int>(m.azimuth) % 30 != 0; });
    ConvertedSet out;
    EXPECT_EQ(Convert(sparse, out), "");
}

TEST(HrtfConverter, RefusesBadResponses)
{
    ConvertedSet out;
    MeasuredSet wrongRate = FullSet();
    wrongRate.sampleRate = 48000;
    EXPECT_NE(Convert(wrongRate, out).find("48000"), std::string::npos);

    MeasuredSet silent = FullSet();
    for (auto& ear : silent.measurements[5].ear)
        std::fill(ear.begin(), ear.end(), 0.0);
    EXPECT_NE(Convert(silent, out).find("silent or invalid response at elevation -40 azimuth 50"), std::string::npos);

    MeasuredSet nan = FullSet();
    nan.measurements[3].ear[1][7] = std::nan("");
    EXPECT_NE(Convert(nan, out).find("invalid"), std::string::npos);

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
        Measurement m = Impulses(e, a, 40, 10, 1.0 + std::sin(a * 3.141592653589793 / 180));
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

    // Channel 0 is the left ear: at azimuth 90 the right (channel 1) is twice as loud.
    SampleBuf l90, r90;
    ASSERT_TRUE(loaded->FetchResponse(l90, 4, 90, 0));
    ASSERT_TRUE(loaded->FetchResponse(r90, 4, 90, 1));
    EXPECT_NEAR(r90[kLeadTaps + 10], 2.0 * l90[kLeadTaps], 1e-4);
}
