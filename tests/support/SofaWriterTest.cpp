/*
 * Checks the SOFA writer by reading its files back with libmysofa, and the shipped layouts by
 * comparing them with the data folder and the engine. Each test works in its own temporary folder,
 * into which it writes a set before loading it again and comparing attributes, dimensions,
 * directions and samples. The layout tests share one loaded set that lives for the whole suite.
 * Two azimuth conventions meet here, the data folder's clockwise and SOFA's counter-clockwise, so
 * comparisons convert first and measure the gap across 0.
 */
#include <gtest/gtest.h>
#include <mysofa.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"
#include "tests/support/ShippedLayouts.h"
#include "tests/support/SofaWriter.h"

namespace fs = std::filesystem;

namespace
{
constexpr double kDegree = std::numbers::pi / 180.0;
// libmysofa hands every value back as float.
constexpr double kFloatTolerance = 1e-6;

// Lets unique_ptr release the set through the library that allocated it, on early returns from a
// failed ASSERT too.
struct SofaDeleter
{
    void operator()(MYSOFA_HRTF* h) const { mysofa_free(h); }
};
using SofaPtr = std::unique_ptr<MYSOFA_HRTF, SofaDeleter>;

// Loads and checks a file as the tool's reader does; null (with the failure recorded) otherwise.
SofaPtr LoadChecked(const std::string& path)
{
    int code = MYSOFA_OK;
    SofaPtr h(mysofa_load(path.c_str(), &code));
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this
    // function returns one. Callers therefore have to test the pointer before using it.
    EXPECT_EQ(code, MYSOFA_OK) << path << " does not load";
    if (!h || code != MYSOFA_OK)
        return nullptr;
    code = mysofa_check(h.get());
    EXPECT_EQ(code, MYSOFA_OK) << path << " fails libmysofa's check";
    // The move is written out because a local inside a conditional expression is not moved
    // implicitly, and a unique_ptr cannot be copied.
    return code == MYSOFA_OK ? std::move(h) : nullptr;
}

std::string Attribute(MYSOFA_ATTRIBUTE* attributes, const char* name)
{
    // The library takes a non-const name, hence the cast. An absent attribute becomes an empty
    // string, since building a std::string from null is undefined; the comparison then fails with
    // a readable message.
    const char* value = mysofa_getAttribute(attributes, const_cast<char*>(name));
    return value ? value : "";
}

// A folder under the system's temporary directory, removed with what the test wrote.
class SofaFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real folder name afterwards.
        std::string pattern = (fs::temp_directory_path() / "cirrane-sofa-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override
    {
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(mFolder, ignored);
    }
    std::string PathOf(const std::string& name) const { return (mFolder / name).string(); }

    fs::path mFolder;
};

using SofaWriter = SofaFolder;

// Builds three measurements whose samples all differ, so that a swap of measurement, ear or tap
// shows up: measurement 2, ear 1, tap 3 is 0.01 * 213 - 0.5 = 1.63. With delays set, the rows are
// (0, 0.5), (1, 2.5) and (2, 4.5), which makes the writer store one row per measurement.
SofaSpec SmallSpec(bool cartesian, bool delays)
{
    SofaSpec spec;
    spec.sampleRate = 96000.0;
    spec.cartesian = cartesian;
    const double directions[3][3] = {{0.0, 0.0, 1.0}, {90.0, 30.0, 2.0}, {315.0, -20.0, 1.5}};
    for (int m = 0; m < 3; ++m)
    {
        SofaMeasurementSpec s;
        s.azimuth = directions[m][0];
        s.elevation = directions[m][1];
        s.distance = directions[m][2];
        for (int ear = 0; ear < 2; ++ear)
            for (int k = 0; k < 5; ++k)
                s.ir[ear].push_back(0.01 * (100 * m + 10 * ear + k) - 0.5);
        if (delays)
        {
            s.delay[0] = m;
            s.delay[1] = 2.0 * m + 0.5;
        }
        spec.measurements.push_back(s);
    }
    return spec;
}

// Spherical SOFA coordinates of a read-back SourcePosition row, whatever its type.
void SphericalAt(const MYSOFA_HRTF& h, unsigned m, double out[3])
{
    // Each row has three values, so row m starts at 3 * m. A spherical row is already in the
    // wanted form and is copied unchanged.
    const float* f = h.SourcePosition.values + 3 * m;
    const double p[3] = {f[0], f[1], f[2]};
    if (Attribute(h.SourcePosition.attributes, "Type") != "cartesian")
    {
        for (int c = 0; c < 3; ++c)
            out[c] = p[c];
        return;
    }
    // The distance must not be 0, as it divides below; the sets written here have sources at 1
    // metre or more.
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    out[0] = std::atan2(p[1], p[0]) / kDegree;
    // atan2 gives -180 to 180, so an azimuth of 315 comes back as -45 and is lifted by 360.
    // Rounding can still turn 0 into almost 360, which is why azimuths are compared with
    // AzimuthGap.
    out[0] = out[0] < 0.0 ? out[0] + 360.0 : out[0];
    out[1] = std::asin(p[2] / r) / kDegree;
    out[2] = r;
}

// The difference of two azimuths in degrees, across 0.
double AzimuthGap(double a, double b)
{
    // remainder brings the difference into -180 to 180: 359.5 against 0.5 is 359, which becomes -1
    // and so a gap of 1 degree.
    return std::fabs(std::remainder(a - b, 360.0));
}
}

TEST_F(SofaWriter, WritesWhatLibmysofaReadsBack)
{
    for (const bool cartesian : {false, true})
    {
        for (const bool delays : {false, true})
        {
            SCOPED_TRACE(std::string(cartesian ? "cartesian" : "spherical") + (delays ? ", delays" : ""));
            const SofaSpec spec = SmallSpec(cartesian, delays);
            // The same name serves all four combinations, so from the second one on the writer
            // also has to replace an existing file.
            const std::string path = PathOf("small.sofa");
            std::string error;
            ASSERT_TRUE(WriteSofaFile(path, spec, error)) << error;
            const SofaPtr h = LoadChecked(path);
            ASSERT_TRUE(h);

            EXPECT_EQ(Attribute(h->attributes, "Conventions"), "SOFA");
            EXPECT_EQ(Attribute(h->attributes, "SOFAConventions"), "SimpleFreeFieldHRIR");
            EXPECT_EQ(Attribute(h->attributes, "DataType"), "FIR");
            EXPECT_EQ(Attribute(h->DataSamplingRate.attributes, "Units"), "hertz");
            EXPECT_EQ(Attribute(h->SourcePosition.attributes, "Type"), cartesian ? "cartesian" : "spherical");
            EXPECT_EQ(Attribute(h->SourcePosition.attributes, "Units"), cartesian ? "metre" : "degree, degree, metre");
            ASSERT_EQ(h->M, 3u);
            ASSERT_EQ(h->N, 5u);
            ASSERT_EQ(h->R, 2u);
            EXPECT_EQ(h->DataSamplingRate.values[0], 96000.0f);
            // Three measurements of two ears give 6 delays, while equal delays are stored as a
            // single row of 2.
            ASSERT_EQ(h->DataDelay.elements, delays ? 6u : 2u);
            ASSERT_EQ(h->DataIR.elements, 30u);
            for (unsigned m = 0; m < 3; ++m)
            {
                const SofaMeasurementSpec& s = spec.measurements[m];
                double read[3];
                SphericalAt(*h, m, read);
                // A float near 315 has a step of about 0.00003 degrees, so the directions need a
                // wider tolerance than the samples.
                EXPECT_NEAR(AzimuthGap(read[0], s.azimuth), 0.0, 1e-4);
                EXPECT_NEAR(read[1], s.elevation, 1e-4);
                EXPECT_NEAR(read[2], s.distance, 1e-5);
                for (unsigned ear = 0; ear < 2; ++ear)
                {
                    for (unsigned k = 0; k < 5; ++k)
                        EXPECT_NEAR(h->DataIR.values[(m * 2 + ear) * 5 + k], s.ir[ear][k], kFloatTolerance);
                    // Exact comparison works because the delays are multiples of 0.5, which float
                    // holds without rounding. With the single row, the ear alone is the index.
                    EXPECT_EQ(h->DataDelay.values[delays ? m * 2 + ear : ear], s.delay[ear]);
                }
            }
        }
    }
}

TEST_F(SofaWriter, RefusesWhatIsNoSetAndLeavesNoFile)
{
    SofaSpec empty;
    SofaSpec uneven = SmallSpec(false, false);
    // Shortens only the right ear of the middle measurement, so a check limited to the first
    // measurement or to the left ear would miss it.
    uneven.measurements[1].ir[1].pop_back();
    // All responses end up with the same length, 0, so the test for unequal lengths cannot catch
    // this set; it takes the separate test for empty responses.
    SofaSpec silent = SmallSpec(false, false);
    for (SofaMeasurementSpec& m : silent.measurements)
        for (std::vector<double>& ear : m.ir)
            ear.clear();
    const struct
    {
        const char* what;
        const SofaSpec& spec;
        const char* message;
    } cases[] = {
        {"no measurements", empty, "no measurements"},
        {"unequal lengths", uneven, "unequal length"},
        {"empty responses", silent, "empty responses"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf("refused.sofa");
        std::string error;
        EXPECT_FALSE(WriteSofaFile(path, c.spec, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // An empty folder means that neither the final file nor a temporary one was left. The
        // shape is checked before anything is created.
        EXPECT_TRUE(fs::is_empty(mFolder));
    }
}

// The shipped set, loaded once for every layout test.
class ShippedLayouts : public SofaFolder
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // The static pointer takes over ownership from the unique_ptr, and TearDownTestSuite
        // deletes the set after the last test.
        sSet = ShippedSet::Load(CIRRANE_RESOURCE_DIR, error).release();
        ASSERT_NE(sSet, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete sSet;
        sSet = nullptr;
    }
    void SetUp() override
    {
        // Checked again for each test, so that a set that failed to load ends in a failure here
        // instead of a null dereference in the test body. The base SetUp must follow, as it
        // creates the folder that PathOf uses.
        ASSERT_NE(sSet, nullptr);
        SofaFolder::SetUp();
    }

    static ShippedSet* sSet;
};

ShippedSet* ShippedLayouts::sSet = nullptr;

TEST_F(ShippedLayouts, ResponsesAreTheShippedFilesAndTheGridsInterpolation)
{
    // 368 files: every direction of the data folder counts as measured.
    EXPECT_EQ(sSet->FileDirections().size(), 368u);

    // At a file's direction its channels; at the mirror image, swapped.
    HrtfFilePair pair;
    // HrtfDataPath takes elevation before azimuth, while DataDirection lists azimuth first, so
    // {65.0, 20.0} below is the same direction. Its mirror image is at 360 - 65 = 295 degrees.
    ASSERT_TRUE(ReadHrtfFile(HrtfDataPath(CIRRANE_RESOURCE_DIR, 20, 65).c_str(), pair));
    for (int ear = 0; ear < 2; ++ear)
    {
        const std::vector<double> file(pair.channel[ear].Data(), pair.channel[ear].Data() + kHrtfFileFrames);
        EXPECT_EQ(sSet->Response(ear, {65.0, 20.0}), file);
        EXPECT_EQ(sSet->Response(1 - ear, {295.0, 20.0}), file);
    }

    // Elsewhere the engine's interpolation, which it then places at the delay.
    const std::unique_ptr<HRTF> set = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    // None of these is a file's direction. 0.5 and 359.5 lie on either side of the front, where
    // the azimuth wraps, and 271.25 is in the half that the files, which stop at 180, do not
    // cover.
    const DataDirection between[] = {{33.5, 25.0}, {271.25, -35.0}, {0.5, 85.0}, {359.5, 4.0}, {180.0, 62.0}};
    for (const DataDirection& d : between)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            SCOPED_TRACE(std::to_string(d.azimuth) + ", " + std::to_string(d.elevation) + ", ear " +
                         std::to_string(ear));
            SampleBuf engine;
            ASSERT_TRUE(set->BuildResponse(engine, ear, kHrtfFileFrames, d.elevation, d.azimuth, 0.0));
            const std::vector<double> ours = sSet->Response(ear, d);
            SampleBuf placed;
            SampleBuf response;
            // Response leaves the onset where the slots have it, while BuildResponse returns a
            // placed one. Ours therefore goes through PlaceWithDelay with the same length and
            // delay before the two are compared.
            response.Assign(ours.data(), static_cast<int>(ours.size()));
            set->PlaceWithDelay(placed, response, kHrtfFileFrames, 0.0);
            // Sizes must match before the loop, which indexes both buffers by the engine's size.
            ASSERT_EQ(placed.Size(), engine.Size());
            for (int k = 0; k < engine.Size(); ++k)
                EXPECT_NEAR(placed[k], engine[k], 1e-12) << "sample " << k;
        }
    }
}

TEST_F(ShippedLayouts, EveryLayoutLoadsWithItsDirectionsAndResponses)
{
    // The expected counts follow from the layouts: 72 is 360 / 5, and leaving out azimuth 0 at 14
    // elevations takes 710 to 696. For the interaural-polar one, 17 lateral angles with 50 polar
    // angles each, plus one point at each pole, give 852.
    const struct
    {
        ShippedLayoutKind kind;
        unsigned measurements;
        double rate;
        unsigned taps;
        const char* sofaType;
    } cases[] = {
        {ShippedLayoutKind::Full, 710, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::Steps1550, 1548, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::Elevations20, 376, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::InterauralPolar, 852, 44100.0, 128, "cartesian"},
        {ShippedLayoutKind::Fibonacci, 3000, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::Horizontal, 72, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::NoFront, 696, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::Rotated3, 710, 44100.0, 128, "spherical"},
        {ShippedLayoutKind::Rate48k, 710, 48000.0, 256, "spherical"},
    };
    // Makes a kind added to AllShippedLayouts fail here until it has a row in the table.
    ASSERT_EQ(std::size(cases), AllShippedLayouts().size());
    for (const auto& c : cases)
    {
        const ShippedLayout layout = sSet->Layout(c.kind);
        SCOPED_TRACE(layout.name);
        // The measurement count is asserted before the loop below uses it to index source and
        // label.
        ASSERT_EQ(layout.source.size(), c.measurements);
        ASSERT_EQ(layout.label.size(), c.measurements);
        const std::string path = PathOf(std::string(layout.name) + ".sofa");
        std::string error;
        ASSERT_TRUE(WriteSofaFile(path, layout.sofa, error)) << error;
        const SofaPtr h = LoadChecked(path);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->M, c.measurements);
        EXPECT_EQ(h->N, c.taps);
        EXPECT_EQ(h->DataSamplingRate.values[0], static_cast<float>(c.rate));
        EXPECT_EQ(Attribute(h->SourcePosition.attributes, "Type"), c.sofaType);

        // Looks at four measurements instead of all, to keep the larger layouts quick: of 710
        // these are 0, 236, 356 and 709.
        for (const unsigned m : {0u, c.measurements / 3, c.measurements / 2 + 1, c.measurements - 1})
        {
            SCOPED_TRACE("measurement " + std::to_string(m));
            const DataDirection label = layout.label[m];
            double read[3];
            SphericalAt(*h, m, read);
            // The file holds SOFA's azimuth, so it is converted back before it is compared with
            // the label.
            EXPECT_NEAR(AzimuthGap(DataAzimuth(read[0]), label.azimuth), 0.0, 1e-3);
            EXPECT_NEAR(read[1], label.elevation, 1e-3);
            EXPECT_NEAR(read[2], 1.4, 1e-5);
            for (unsigned ear = 0; ear < 2; ++ear)
            {
                const float* ir = h->DataIR.values + (m * 2 + ear) * c.taps;
                const std::vector<double>& written = layout.sofa.measurements[m].ir[ear];
                // ASSERT stops at the first wrong tap; EXPECT could report up to 256 failures for
                // one response.
                for (unsigned k = 0; k < c.taps; ++k)
                    ASSERT_NEAR(ir[k], written[k], kFloatTolerance) << "tap " << k;
                // Response gives 44100 Hz samples, which the resampled taps cannot equal. The
                // resampling has its own test below.
                if (c.kind == ShippedLayoutKind::Rate48k)
                    continue;
                // Compared at source, not label: in the rotated layout the two differ, and the
                // response belongs to the direction it was taken from.
                EXPECT_EQ(written, sSet->Response(static_cast<int>(ear), layout.source[m]));
            }
        }
    }
}

TEST_F(ShippedLayouts, DirectionsFollowSofasConvention)
{
    // SOFA's azimuth 90 is to the left: the left ear (0) hears it louder.
    const ShippedLayout layout = sSet->Layout(ShippedLayoutKind::Horizontal);
    const std::string path = PathOf("horizontal.sofa");
    std::string error;
    ASSERT_TRUE(WriteSofaFile(path, layout.sofa, error)) << error;
    const SofaPtr h = LoadChecked(path);
    ASSERT_TRUE(h);
    for (const double sofaAzimuth : {90.0, 270.0})
    {
        unsigned m = 0;
        // The horizontal layout is written in spherical form, so the first value of a row is the
        // azimuth. Both 90 and 270 are exact in float, so equality finds them; without a match m
        // ends at M and the assertion below fails.
        while (m < h->M && h->SourcePosition.values[3 * m] != static_cast<float>(sofaAzimuth))
            ++m;
        ASSERT_LT(m, h->M) << sofaAzimuth;
        double energy[2] = {0.0, 0.0};
        for (unsigned ear = 0; ear < 2; ++ear)
            for (unsigned k = 0; k < h->N; ++k)
                energy[ear] += std::pow(h->DataIR.values[(m * 2 + ear) * h->N + k], 2.0);
        // The nearer ear must have more than four times the energy of the other, about 6 dB, so
        // swapped ears or a mirrored azimuth cannot pass.
        EXPECT_GT(energy[sofaAzimuth == 90.0 ? 0 : 1], 4.0 * energy[sofaAzimuth == 90.0 ? 1 : 0]) << sofaAzimuth;
    }

    // The rotated layout labels each response 3 degrees to the right of where it was measured.
    const ShippedLayout rotated = sSet->Layout(ShippedLayoutKind::Rotated3);
    for (size_t m = 0; m < rotated.source.size(); m += 97)
    {
        // To the right is plus in the data convention and minus in SOFA's: a response from 10
        // degrees is labelled 13 and written as 347, which is 360 - 10 - 3.
        EXPECT_NEAR(AzimuthGap(rotated.label[m].azimuth, rotated.source[m].azimuth + 3.0), 0.0, 1e-9);
        EXPECT_NEAR(AzimuthGap(rotated.sofa.measurements[m].azimuth, 360.0 - rotated.source[m].azimuth - 3.0), 0.0,
                    1e-9);
    }
}

TEST_F(ShippedLayouts, The48kLayoutIsTheFullOneResampled)
{
    const ShippedLayout full = sSet->Layout(ShippedLayoutKind::Full);
    const ShippedLayout resampled = sSet->Layout(ShippedLayoutKind::Rate48k);
    ASSERT_EQ(resampled.source.size(), full.source.size());
    const double ratio = 48000.0 / 44100.0;
    // The step of 37 picks 20 of the 710 measurements.
    for (size_t m = 0; m < full.source.size(); m += 37)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            SCOPED_TRACE("measurement " + std::to_string(m) + ", ear " + std::to_string(ear));
            const std::vector<double>& before = full.sofa.measurements[m].ir[ear];
            const std::vector<double>& after = resampled.sofa.measurements[m].ir[ear];
            // At the new rate the 128 taps span 128 * 48000 / 44100, about 139.3 samples, which is
            // why the check for zeros below starts at 139 and runs to the end of the 256.
            ASSERT_EQ(after.size(), 256u);
            // A band-limited signal keeps its shape in time: the energy grows
            // with the number of samples, its centre stays at the same moment.
            const auto energyAndCentre = [](const std::vector<double>& x) {
                double energy = 0.0, moment = 0.0;
                for (size_t k = 0; k < x.size(); ++k)
                {
                    energy += x[k] * x[k];
                    moment += static_cast<double>(k) * x[k] * x[k];
                }
                // The centre is the mean sample index weighted by energy, so a silent response,
                // with energy 0, would have none.
                return std::pair(energy, moment / energy);
            };
            const auto [energyBefore, centreBefore] = energyAndCentre(before);
            const auto [energyAfter, centreAfter] = energyAndCentre(after);
            EXPECT_NEAR(energyAfter / energyBefore, ratio, 0.03 * ratio);
            // Indices stretch with the rate: a centre at 40 has to move to about 43.5. The half
            // sample allowed would expose a response shifted by a whole one.
            EXPECT_NEAR(centreAfter, centreBefore * ratio, 0.5);
            // The zero padding after the resampled 128 taps.
            for (size_t k = 139; k < after.size(); ++k)
                ASSERT_EQ(after[k], 0.0) << "tap " << k;
        }
    }
}
