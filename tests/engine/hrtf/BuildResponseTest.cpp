/*
 * Checks how a response for any direction is blended from the grid's stored slots and then placed
 * at a delay. Most interpolation tests fill a set with slots whose samples encode their own
 * position, ask for a direction, and compare the output with a blend worked out by hand from the
 * expected corners and weights. The remaining interpolation tests cover requests that must fail.
 * The placement tests skip the grid and hand a response straight to PlaceWithDelay, so onset
 * detection, truncation and zero filling are checked on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/hrtf/Hrtf.h"
#include "tests/engine/hrtf/HrtfFixture.h"

namespace
{
// Slot contents that tell where they came from: sample 0 is an onset of 1,
// then the elevation index, the azimuth squared (so a wrong azimuth weight
// shows) and the ear.
constexpr int kSlotLength = 6;

SampleBuf SlotData(int i, int a, int ear)
{
    SampleBuf b;
    const double v[kSlotLength] = {
        1.0, static_cast<double>(i), static_cast<double>(a * a), static_cast<double>(ear), 0.5, 0.25};
    b.Append(v, kSlotLength);
    return b;
}

// Where filled(i, a) is false, both ears of that slot stay empty, which is how the tests punch
// holes in the grid. By default every slot holds data.
std::unique_ptr<HRTF> MakeSet(const std::function<bool(int, int)>& filled = [](int, int) { return true; })
{
    auto set = std::make_unique<HRTF>(44100.0);
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            if (filled(i, a))
                for (int ear = 0; ear < kHrtfEars; ++ear)
                    set->StoreResponse(SlotData(i, a, ear), i, a, ear);
    return set;
}

// The four slots a direction should blend and their weights: u belongs to e1 and v to z1. One
// azimuth pair serves both elevations, so this can't describe a grid where the two rows find
// different azimuths.
struct Corners
{
    int e0, e1;  // elevation indices
    double u;
    int z0, z1;  // azimuths found
    double v;
};

// What the mix of SlotData over the given corners holds at sample s.
double Expected(const Corners& c, int s, int ear)
{
    auto at = [&](int i, int a) { return SlotData(i, a, ear)[s]; };
    const double low = at(c.e0, c.z0) * (1 - c.u) + at(c.e1, c.z0) * c.u;
    const double high = at(c.e0, c.z1) * (1 - c.u) + at(c.e1, c.z1) * c.u;
    return low * (1 - c.v) + high * c.v;
}
}

TEST(BuildResponse, NeighboursAndWeightsOnAFullGrid)
{
    const auto set = MakeSet();
    struct Case
    {
        double E, A;
        Corners c;
    };
    // With rows 10 degrees apart from -40, 5.4 lies between index 4 (0 degrees) and 5, so u = 5.4
    // / 10 = 0.54. Outside its pair of rows the weight goes negative and extrapolates: -44 gives u
    // = -0.4 on rows 0 and 1. At 90 and above both corners are the top row.
    const Case cases[] = {
        {5.4, 10.25, {4, 5, 0.54, 10, 11, 0.25}},
        {49.6, 10.25, {9, 10, -0.04, 10, 11, 0.25}},  // rounding to 90 puts E just below the lower corner
        {90.0, 359.5, {13, 13, 0.0, 359, 0, 0.5}},    // straddles 359 and 0
        {95.0, 0.0, {13, 13, 0.0, 0, 1, 0.0}},
        {-40.0, 0.0, {0, 1, 0.0, 0, 1, 0.0}},
        {0.0, 180.0, {4, 5, 0.0, 180, 181, 0.0}},
        {-44.0, 45.5, {0, 1, -0.4, 45, 46, 0.5}},
    };
    for (const Case& c : cases)
        for (int ear = 0; ear < 2; ++ear)
        {
            SampleBuf out;
            ASSERT_TRUE(set->BuildResponse(out, ear, 64, c.E, c.A, 0.0)) << c.E << " " << c.A;
            ASSERT_EQ(out.Size(), 64);
            // The slots have their onset at index 0 and the delay is 0, so output sample s lines
            // up with slot sample s.
            for (int s = 0; s < kSlotLength; ++s)
                EXPECT_NEAR(out[s], Expected(c.c, s, ear), 1e-9) << "E " << c.E << " A " << c.A << " sample " << s;
            for (int s = kSlotLength; s < 64; ++s)
                ASSERT_EQ(out[s], 0.0);
        }
}

TEST(BuildResponse, SearchesPastEmptySlotsWithoutWrapping)
{
    struct Case
    {
        const char* what;
        std::function<bool(int, int)> filled;
        double E, A;
        bool found;
        Corners c;
    };
    // The weight follows the distance between the azimuths found: 12 between 10 and 15 gives 2 / 5
    // = 0.4, and 359.5 between 359 and 1 gives 0.5 / 2 = 0.25. A search that reaches the end of
    // the row fails even if slots across 0 hold data, and an empty row isn't replaced by its
    // neighbour.
    const Case cases[] = {
        {"hole at 11..14", [](int, int a) { return a < 11 || a > 14; }, 0.0, 12.0, true, {4, 5, 0.0, 10, 15, 0.4}},
        {"no 0: upward search from 0", [](int, int a) { return a != 0; }, 0.0, 359.5, true, {4, 5, 0.0, 359, 1, 0.25}},
        {"nothing below 10", [](int, int a) { return a >= 10; }, 0.0, 5.0, false, {}},
        {"nothing above 350", [](int, int a) { return a <= 350; }, 0.0, 355.0, false, {}},
        {"elevation 12 empty", [](int i, int) { return i != 12; }, 75.0, 20.0, false, {}},
    };
    for (const Case& c : cases)
    {
        const auto set = MakeSet(c.filled);
        SampleBuf out;
        ASSERT_EQ(set->BuildResponse(out, 1, 32, c.E, c.A, 0.0), c.found) << c.what;
        if (!c.found)
            continue;
        for (int s = 0; s < kSlotLength; ++s)
            EXPECT_NEAR(out[s], Expected(c.c, s, 1), 1e-9) << c.what << " sample " << s;
    }
}

TEST(BuildResponse, AzimuthWeightFollowsTheUpperElevation)
{
    // Azimuth 11 missing at elevation index 4 only: the lower elevation's corner
    // comes from 10, but the weight uses the azimuths found at index 5 (11 and 12).
    const auto set = MakeSet([](int i, int a) { return !(i == 4 && a == 11); });
    SampleBuf out;
    ASSERT_TRUE(set->BuildResponse(out, 0, 16, 5.0, 11.5, 0.0));
    const double low = 100.0 * 0.5 + 121.0 * 0.5;  // index 4 at 10, index 5 at 11
    const double high = 144.0;
    // This is 110.5 * 0.5 + 144 * 0.5 = 127.25. Weighing by index 4's own azimuths, 10 and 12,
    // would give v = 0.75 and 135.625 instead.
    EXPECT_NEAR(out[2], low * 0.5 + high * 0.5, 1e-9);
}

TEST(BuildResponse, IdenticalNeighboursGiveTheResponseUnchanged)
{
    auto set = std::make_unique<HRTF>(44100.0);
    const SampleBuf r = Buf({0.001, 0.3, -0.7, 0.1});
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            set->StoreResponse(r, i, a, 0);
    SampleBuf out;
    // The delay of 2.5 samples truncates to 2. The onset is 0.3, and the quiet 0.001 before it is
    // kept, so the output starts with 0.001 at index 2.
    ASSERT_TRUE(set->BuildResponse(out, 0, 8, 23.7, 123.45, 2.5 / 44100.0));
    const double expected[] = {0, 0, 0.001, 0.3, -0.7, 0.1, 0, 0};
    for (int s = 0; s < 8; ++s)
        EXPECT_DOUBLE_EQ(out[s], expected[s]) << s;
    // The other ear has no data.
    EXPECT_FALSE(set->BuildResponse(out, 1, 8, 0.0, 0.0, 0.0));
}

TEST(BuildResponse, RefusesWhatCannotBeInterpolated)
{
    auto set = MakeSet();
    SampleBuf out;
    // Slots of different lengths.
    set->StoreResponse(Buf({1.0, 2.0}), 4, 11, 0);
    // Azimuth 10.5 needs slots 10 and 11, which now hold 6 and 2 samples for ear 0. Ear 1 still
    // has equal lengths and builds.
    EXPECT_FALSE(set->BuildResponse(out, 0, 32, 0.0, 10.5, 0.0));
    EXPECT_TRUE(set->BuildResponse(out, 1, 32, 0.0, 10.5, 0.0));
    // Directions that are not numbers, and ears that do not exist.
    EXPECT_FALSE(set->BuildResponse(out, 1, 32, std::nan(""), 10.0, 0.0));
    EXPECT_FALSE(set->BuildResponse(out, 1, 32, 0.0, INFINITY, 0.0));
    EXPECT_FALSE(set->BuildResponse(out, 2, 32, 0.0, 10.0, 0.0));
}

TEST(PlaceWithDelay, OnsetMovesToTheDelay)
{
    const HRTF set(44100.0);
    SampleBuf response = Buf({0.0, 0.001, -0.0015, 0.0005, 0.0019, -0.002, 0.5, -0.25});
    SampleBuf out;
    // 0.0041303 s * 44100 = 182.15, truncated to 182.
    set.PlaceWithDelay(out, response, 1024, 0.0041303);  // 182 samples
    ASSERT_EQ(out.Size(), 1024);
    for (int i = 0; i < 182; ++i)
        ASSERT_EQ(out[i], 0.0) << i;
    // Onset at index 5 (|-0.002| counts); the sample before it comes along.
    EXPECT_EQ(out[182], 0.0019);
    EXPECT_EQ(out[183], -0.002);
    EXPECT_EQ(out[184], 0.5);
    EXPECT_EQ(out[185], -0.25);
    for (int i = 186; i < 1024; ++i)
        ASSERT_EQ(out[i], 0.0) << i;
}

TEST(PlaceWithDelay, QuietOnsetAtZeroAndTruncation)
{
    const HRTF set(44100.0);
    struct Case
    {
        const char* what;
        SampleBuf response;
        int length;
        double delaySamples;
        std::vector<double> expected;
    };
    // Half-sample delays keep the trip through seconds from rounding below the intended whole
    // sample. Truncation is toward zero: -1.5 becomes -1 and drops one sample, where rounding down
    // would drop two.
    const Case cases[] = {
        {"all below threshold: placed whole", Buf({0.001, -0.001, 0.0015}), 6, 2.5, {0, 0, 0.001, -0.001, 0.0015, 0}},
        {"onset at 0", Buf({0.9, 0.1}), 4, 1.5, {0, 0.9, 0.1, 0}},
        {"tail cut at length", Buf({0.0, 0.5, 0.4, 0.3, 0.2}), 4, 2.5, {0, 0, 0.0, 0.5}},
        {"delay past the end", Buf({0.5, 0.4}), 4, 4.5, {0, 0, 0, 0}},
        {"huge delay", Buf({0.5}), 3, 1e300, {0, 0, 0}},
        {"empty response", SampleBuf(), 3, 1.0, {0, 0, 0}},
        {"negative delay drops the head", Buf({0.5, 0.4, 0.3}), 3, -1.5, {0.4, 0.3, 0}},
        {"fraction of a sample truncated", Buf({0.5}), 3, 1.9, {0, 0.5, 0}},
        {"length 0", Buf({0.5}), 0, 0.0, {}},
    };
    for (const Case& c : cases)
    {
        // Stale non-zero contents, longer than any expected result, show that the output is
        // resized and its silent samples are really written.
        SampleBuf out = Buf({7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0});
        set.PlaceWithDelay(out, c.response, c.length, c.delaySamples / 44100.0);
        ASSERT_EQ(out.Size(), static_cast<int>(c.expected.size())) << c.what;
        for (int i = 0; i < out.Size(); ++i)
            EXPECT_EQ(out[i], c.expected[static_cast<size_t>(i)]) << c.what << " sample " << i;
    }
}
