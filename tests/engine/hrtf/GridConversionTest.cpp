#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/HrtfLoader.h"

// Measured sets made of the shipped data folder (its files' directions, their
// responses from the loaded grid) in the layouts users bring, brought back
// onto the grid.
namespace
{
const HRTF& Shipped()
{
    static const std::unique_ptr<HRTF> set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    return *set;
}

// A slot's response as its data file holds it: the loader leaves azimuth 0
// with its ears exchanged.
std::vector<double> FileResponse(int elevationIndex, int azimuth, int ear)
{
    SampleBuf slot;
    EXPECT_TRUE(Shipped().FetchResponse(slot, elevationIndex, azimuth, azimuth == 0 ? 1 - ear : ear));
    return {slot.Data(), slot.Data() + slot.Size()};
}

Measurement At(int elevationIndex, int azimuth, double labelAzimuth)
{
    Measurement m;
    m.elevation = HrtfElevationOfIndex(elevationIndex);
    m.azimuth = std::fmod(labelAzimuth, 360.0);
    m.distance = 1.4;
    for (int ear = 0; ear < 2; ++ear)
        m.ear[ear] = FileResponse(elevationIndex, azimuth, ear);
    return m;
}

// The shipped files' directions that keep passes, each labelled `rotation`
// degrees of azimuth further to the right.
MeasuredSet FileLayout(const std::function<bool(int elevation, int azimuth)>& keep, double rotation = 0.0)
{
    MeasuredSet set;
    set.sampleRate = kHrtfDataSampleRate;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
            if (Shipped().IsMeasured(i, a) && keep(HrtfElevationOfIndex(i), a))
                set.measurements.push_back(At(i, a, a + rotation));
    return set;
}

GridSet Convert(const MeasuredSet& set)
{
    GridSet grid;
    std::string error;
    EXPECT_TRUE(ConvertToGrid(set, grid, error)) << error;
    return grid;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b, double scale)
{
    if (a.size() != b.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        worst = std::max(worst, std::fabs(a[k] - scale * b[k]));
    return worst;
}

// Every grid direction that is one of the set's measurements (or its mirror
// image) holds that measurement, scaled, sample for sample.
void ExpectMeasurementsKept(const MeasuredSet& set, const GridSet& grid)
{
    int checked = 0;
    for (const GridDirection& g : grid.directions)
    {
        if (g.source != GridSource::kMeasured)
            continue;
        ASSERT_GE(g.measurement, 0);
        const Measurement& m = set.measurements[static_cast<size_t>(g.measurement)];
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_LT(MaxDifference(g.ear[ear], m.ear[g.mirrored ? 1 - ear : ear], grid.levelScale), 1e-12)
                << "elevation " << HrtfElevationOfIndex(g.elevationIndex) << " azimuth " << g.azimuth;
        ++checked;
    }
    EXPECT_EQ(checked, grid.coverage.measured);
}

// Local maxima of |x| above half its peak: one for a single arrival.
int Arrivals(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    int count = 0;
    for (size_t k = 1; k + 1 < x.size(); ++k)
        if (std::fabs(x[k]) >= 0.5 * peak && std::fabs(x[k]) > std::fabs(x[k - 1]) &&
            std::fabs(x[k]) >= std::fabs(x[k + 1]))
            ++count;
    return count;
}

int Onset(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    int k = 0;
    while (k < static_cast<int>(x.size()) && std::fabs(x[static_cast<size_t>(k)]) < 0.1 * peak)
        ++k;
    return k;
}
}

// The shipped files are the grid's own directions: they come back as they
// are, and the directions between them are interpolated.
TEST(GridConversion, TheShippedFilesComeBackAsTheyAre)
{
    const MeasuredSet set = FileLayout([](int, int) { return true; });
    ASSERT_EQ(set.measurements.size(), 368u);
    const GridSet grid = Convert(set);
    EXPECT_EQ(DescribeGridCoverage(grid.coverage),
              "covers 2354 of 2354 grid directions (368 measured, 1986 interpolated)");
    ExpectMeasurementsKept(set, grid);
    // The shipped set is calibrated: interpolating the directions it repeats
    // changes its average level by 0.1 dB at most.
    EXPECT_NEAR(20 * std::log10(grid.levelScale), 0.0, 0.1);

    // As the plug-in holds it: the loader's grid at every file's direction, both halves.
    const std::unique_ptr<HRTF> built = BuildGridHrtf(grid);
    EXPECT_EQ(built->MeasuredDirections(), kGridDirections);
    SampleBuf a, b;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int az = 0; az < kHrtfAzimuths; ++az)
        {
            const int fileAzimuth = az <= kHrtfLastFileAzimuth ? az : kHrtfAzimuths - az;
            if (!Shipped().IsMeasured(i, fileAzimuth) || (i == kHrtfElevations - 1 && az != 0))
                continue;
            for (int ear = 0; ear < 2; ++ear)
            {
                ASSERT_TRUE(built->FetchResponse(a, i, az, ear));
                ASSERT_TRUE(Shipped().FetchResponse(b, i, az, ear));
                EXPECT_LT(
                    MaxDifference({a.Data(), a.Data() + a.Size()}, {b.Data(), b.Data() + b.Size()}, grid.levelScale),
                    1e-12)
                    << i << " " << az << " " << ear;
            }
        }
}

TEST(GridConversion, SparseLayoutsCoverTheGridAndKeepTheirMeasurements)
{
    struct Case
    {
        const char* name;
        MeasuredSet set;
        const char* coverage;
        // At the shipped files the layout left out: the error energy of the
        // interpolation, relative to the file's, on average (0: not compared).
        double meanErrorDb;
    };
    const Case cases[] = {
        {"20-degree elevation steps, nothing overhead",
         FileLayout([](int e, int) { return (e + 40) % 20 == 0 && e < 90; }),
         "covers 2354 of 2354 grid directions (195 measured, 2159 interpolated)", -8.0},
        {"horizontal only", FileLayout([](int e, int) { return e == 0; }),
         "covers 181 of 2354 grid directions (37 measured, 144 interpolated), the other 2173 take the nearest "
         "measurement (up to 90 degrees away)",
         0.0},
        // Azimuth 0 from 5 and its mirror image at 355.
        {"no measurement at azimuth 0", FileLayout([](int, int a) { return a != 0; }),
         "covers 2354 of 2354 grid directions (354 measured, 2000 interpolated)", -17.0},
        // Measured at 183 is measured at 177 in the mirror.
        {"rotated 3 degrees to the right", FileLayout([](int, int) { return true; }, 3.0),
         "covers 2354 of 2354 grid directions (364 measured, 1990 interpolated)", 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GridSet grid = Convert(c.set);
        EXPECT_EQ(DescribeGridCoverage(grid.coverage), c.coverage);
        ExpectMeasurementsKept(c.set, grid);
        if (c.meanErrorDb == 0.0)
            continue;
        double sum = 0.0;
        int compared = 0;
        for (const GridDirection& g : grid.directions)
        {
            if (g.source != GridSource::kInterpolated || !Shipped().IsMeasured(g.elevationIndex, g.azimuth))
                continue;
            double error = 0.0, energy = 0.0;
            for (int ear = 0; ear < 2; ++ear)
            {
                const std::vector<double> file = FileResponse(g.elevationIndex, g.azimuth, ear);
                for (size_t k = 0; k < file.size(); ++k)
                {
                    const double d = g.ear[ear][k] - grid.levelScale * file[k];
                    error += d * d;
                    energy += grid.levelScale * file[k] * grid.levelScale * file[k];
                }
            }
            sum += 10 * std::log10(error / energy);
            ++compared;
        }
        ASSERT_GT(compared, 0);
        EXPECT_LT(sum / compared, c.meanErrorDb);
    }
}

// Two measurements whose onsets lie 10 samples apart: halfway between them one
// arrival, halfway in time, not the two arrivals of a plain average.
TEST(GridConversion, AlignsOnsetsBeforeWeighting)
{
    const auto pulse = [](int at) {
        std::vector<double> x(256, 0.0);
        for (int k = 0; k < 5; ++k)
            x[static_cast<size_t>(at) + static_cast<size_t>(k)] = std::sin(3.141592653589793 * (k + 1) / 6);
        return x;
    };
    MeasuredSet set;
    set.sampleRate = kHrtfDataSampleRate;
    for (const auto& [azimuth, leftOnset] : {std::pair{0.0, 40}, std::pair{10.0, 50}})
    {
        Measurement m;
        m.azimuth = azimuth;
        m.distance = 1.4;
        m.ear[0] = pulse(leftOnset);
        m.ear[1] = pulse(40);
        set.measurements.push_back(m);
    }
    const GridSet grid = Convert(set);
    const GridDirection& between = grid.At(4, 5);
    EXPECT_EQ(between.source, GridSource::kInterpolated);
    // The right ears coincide at the window's lead; the left ones, 0 and 10
    // samples later, interpolate to 5.
    EXPECT_EQ(Onset(between.ear[1]), kGridLeadTaps);
    EXPECT_EQ(Onset(between.ear[0]), kGridLeadTaps + 5);
    EXPECT_EQ(Arrivals(between.ear[0]), 1);
    // Nearer one measurement, nearer its onset.
    EXPECT_EQ(Onset(grid.At(4, 2).ear[0]), kGridLeadTaps + 2);
    EXPECT_EQ(Onset(grid.At(4, 10).ear[0]), kGridLeadTaps + 10);
}

TEST(GridConversion, OfTwoMeasurementsOfOneDirectionTakesTheOneNearestTheUsualDistance)
{
    MeasuredSet set = FileLayout([](int e, int a) { return e == 0 && a != 90; });
    Measurement near = At(4, 90, 90);
    near.distance = 0.5;
    for (double& x : near.ear[1])
        x *= 0.5;
    set.measurements.insert(set.measurements.begin(), near);
    Measurement far = near;
    far.distance = 1.6;
    set.measurements.push_back(far);
    const GridSet grid = Convert(set);
    const GridDirection& right = grid.At(4, 90);
    EXPECT_EQ(right.source, GridSource::kMeasured);
    EXPECT_EQ(right.measurement, static_cast<int>(set.measurements.size()) - 1);
}

TEST(GridConversion, RefusesOnlySetsThatCannotBeRendered)
{
    const auto one = [](const std::function<void(Measurement&)>& spoil) {
        MeasuredSet set;
        set.sampleRate = kHrtfDataSampleRate;
        set.measurements.push_back(At(4, 30, 30));
        set.measurements.push_back(At(4, 60, 60));
        spoil(set.measurements.back());
        return set;
    };
    struct Case
    {
        const char* name;
        MeasuredSet set;
        const char* error;  // empty: converts
    };
    MeasuredSet none;
    none.sampleRate = kHrtfDataSampleRate;
    MeasuredSet wrongRate = one([](Measurement&) {});
    wrongRate.sampleRate = 48000;
    const Case cases[] = {
        {"no measurements", none, "the set holds no measurements"},
        {"another rate", wrongRate, "the set is at 48000 Hz, not 44100 Hz"},
        {"a silent ear", one([](Measurement& m) { std::fill(m.ear[0].begin(), m.ear[0].end(), 0.0); }),
         "measurement 1 (elevation 0, azimuth 60) is silent in the left ear"},
        {"an ear missing", one([](Measurement& m) { m.ear[1].clear(); }),
         "measurement 1 (elevation 0, azimuth 60) has no response for the right ear"},
        {"not a number", one([](Measurement& m) { m.ear[1][3] = std::nan(""); }),
         "measurement 1 (elevation 0, azimuth 60) holds a sample that is not a finite number"},
        {"no direction", one([](Measurement& m) { m.elevation = std::nan(""); }),
         "measurement 1 has no usable direction"},
        {"two measurements", one([](Measurement&) {}), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GridSet grid;
        std::string error;
        EXPECT_EQ(ConvertToGrid(c.set, grid, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
    // A single measurement renders every direction, all but its own uncovered.
    MeasuredSet single;
    single.sampleRate = kHrtfDataSampleRate;
    single.measurements.push_back(At(4, 0, 0));
    EXPECT_EQ(DescribeGridCoverage(Convert(single).coverage),
              "covers 1 of 2354 grid directions (1 measured, 0 interpolated), the other 2353 take the nearest "
              "measurement (up to 180 degrees away)");
}
