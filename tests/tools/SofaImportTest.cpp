/*
 * Imports a real measured set and checks the result against the shipped data files, then checks
 * the reader beneath the importer for ear order, azimuth direction and resampling. Directions are
 * looked up by nearest match, and responses are compared by energy and by onset. The tests that
 * need the installed set skip themselves when it is absent; the one for bad input still runs, with
 * one input fewer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/hrtf/HrtfLoader.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/Signals.h"
#include "tools/cirrane/HrtfImport.h"
#include "tools/cirrane/SofaReader.h"

namespace fs = std::filesystem;

// The MIT KEMAR set Debian ships with libmysofa, from which the shipped data
// folder is made.
namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// before the set is first read. It expands to an if without braces.
#define REQUIRE_DEBIAN_SET()     \
    if (!fs::exists(kDebianSet)) \
    GTEST_SKIP() << kDebianSet << " is not installed (Debian package libmysofa1)"

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The azimuth difference wraps, so 359 and 1 are 2 degrees apart, not 358. It counts in full at
// every elevation, even near the poles. The first of equally near measurements wins, and an empty
// set gives null.
const Measurement* Nearest(const MeasuredSet& set, double elevation, double azimuth)
{
    const Measurement* best = nullptr;
    for (const Measurement& m : set.measurements)
        if (!best || std::hypot(m.elevation - elevation, std::remainder(m.azimuth - azimuth, 360.0)) <
                         std::hypot(best->elevation - elevation, std::remainder(best->azimuth - azimuth, 360.0)))
            best = &m;
    return best;
}

// A data file's big-endian int16 samples.
std::vector<int16_t> Samples(const std::string& bytes)
{
    std::vector<int16_t> samples;
    // An odd last byte is dropped. The bytes pass through uint8_t because a signed char of 0x80 or
    // more would spread its sign over the high byte: FF 38 must give 0xFF38, which is -200.
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
        samples.push_back(
            static_cast<int16_t>((static_cast<uint8_t>(bytes[k]) << 8) | static_cast<uint8_t>(bytes[k + 1])));
    return samples;
}

// The first sample within 20 dB of the peak.
size_t Onset(const std::vector<double>& x)
{
    const double peak = PeakAbs(x);
    size_t k = 0;
    // 20 dB below the peak is a tenth of its amplitude. A silent response gives 0, since no sample
    // is below a threshold of 0.
    while (k < x.size() && std::fabs(x[k]) < 0.1 * peak)
        ++k;
    return k;
}
}

// Where MIT KEMAR measured a file's direction, the import is the shipped file
// up to one level factor for all (the level scale now averages interpolated
// directions where the shipped set repeats files); elsewhere it interpolates.
TEST(SofaImport, ReproducesTheShippedDataWhereTheSetMeasuredIt)
{
    REQUIRE_DEBIAN_SET();
    TempFolder root;
    const fs::path out = fs::path(root.Path()) / "kemar";
    ImportSummary summary;
    std::string error;
    ASSERT_TRUE(ImportSofaFile(kDebianSet, out.string(), summary, error)) << error;
    EXPECT_EQ(summary.measurements, 710);
    EXPECT_EQ(summary.converted.files.size(), static_cast<size_t>(kGridDirections));
    EXPECT_EQ(DescribeGridCoverage(summary.converted.coverage),
              "covers 2354 of 2354 grid directions (320 measured, 2034 interpolated)");

    const fs::path shipped = CIRRANE_RESOURCE_DIR;
    std::vector<std::pair<std::vector<int16_t>, std::vector<int16_t>>> same;  // (shipped, imported)
    for (const DataFile& f : summary.converted.files)
    {
        const std::string name = fs::path(HrtfDataPath(".", f.elevation, f.azimuth)).filename().string();
        // Interpolated directions have no measurement to reproduce, so only measured ones with a
        // shipped file of the same name are paired.
        if (f.made == GridSource::kMeasured && fs::exists(shipped / name))
            same.emplace_back(Samples(Contents(shipped / name)), Samples(Contents(out / name)));
    }
    ASSERT_EQ(same.size(), 320u);
    double cross = 0.0, power = 0.0;
    for (const auto& [a, b] : same)
        for (size_t k = 0; k < a.size(); ++k)
        {
            cross += double(a[k]) * b[k];
            power += double(a[k]) * a[k];
        }
    // The least-squares factor that best maps shipped samples onto imported ones, taken over all
    // files together so that a level error in a single file can't hide. The 0.05 dB allowed is
    // about 0.6 percent.
    const double ratio = cross / power;
    EXPECT_NEAR(20 * std::log10(ratio), 0.0, 0.05);
    for (const auto& [a, b] : same)
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_LE(std::fabs(b[k] - ratio * a[k]), 1.5) << k;
}

TEST(SofaImport, EarsAndAzimuthsFollowTheDataConvention)
{
    REQUIRE_DEBIAN_SET();
    MeasuredSet set;
    std::string error;
    ASSERT_TRUE(ReadSofaSet(kDebianSet, 44100, set, error)) << error;
    ASSERT_EQ(set.measurements.size(), 710u);
    // Data azimuth 90 is to the right (SOFA's 270): the right ear, index 1, is
    // louder and hears the sound first; 270 the reverse.
    const Measurement* right = Nearest(set, 0, 90);
    ASSERT_NEAR(right->azimuth, 90, 0.5);
    // Four times the energy is about 6 dB, and the 10 samples below are about 0.23 ms at 44.1 kHz.
    EXPECT_GT(Energy(right->ear[1]), 4 * Energy(right->ear[0]));
    EXPECT_LT(Onset(right->ear[1]) + 10, Onset(right->ear[0]));
    const Measurement* left = Nearest(set, 0, 270);
    EXPECT_GT(Energy(left->ear[0]), 4 * Energy(left->ear[1]));
    EXPECT_LT(Onset(left->ear[0]) + 10, Onset(left->ear[1]));
    // Overhead is a single direction.
    EXPECT_NEAR(Nearest(set, 90, 0)->elevation, 90, 1e-6);
}

TEST(SofaImport, ResamplesThroughTheLibrary)
{
    REQUIRE_DEBIAN_SET();
    MeasuredSet native, resampled;
    std::string error;
    ASSERT_TRUE(ReadSofaSet(kDebianSet, 44100, native, error)) << error;
    ASSERT_TRUE(ReadSofaSet(kDebianSet, 48000, resampled, error)) << error;
    EXPECT_EQ(resampled.sampleRate, 48000);
    // The same index must mean the same direction in both reads, so this relies on the order of
    // measurements not depending on the rate.
    const Measurement& a = native.measurements[100];
    const Measurement& b = resampled.measurements[100];
    EXPECT_NEAR(static_cast<double>(b.ear[0].size()), a.ear[0].size() * 48000.0 / 44100.0, 2.0);
    // Same sound, more samples: energy grows with the rate, onsets move with it.
    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_NEAR(Energy(b.ear[ear]) / Energy(a.ear[ear]), 48000.0 / 44100.0, 0.05);
        EXPECT_NEAR(static_cast<double>(Onset(b.ear[ear])), Onset(a.ear[ear]) * 48000.0 / 44100.0, 2.0);
    }
}

TEST(SofaImport, BadFilesAreRefusedWithoutWriting)
{
    TempFolder root;
    const fs::path text = fs::path(root.Path()) / "text.sofa";
    WriteFileBytes(text.string(), {'n', 'o', 't', ' ', 's', 'o', 'f', 'a', '\n'});
    const fs::path empty = fs::path(root.Path()) / "empty.sofa";
    WriteFileBytes(empty.string(), {});
    // The last input is a folder, which exists but can't be read as a file.
    std::vector<fs::path> bad = {text, empty, fs::path(root.Path()) / "missing.sofa", fs::path(root.Path())};
    if (fs::exists(kDebianSet))
    {
        // The real file cut short.
        const std::string whole = Contents(kDebianSet);
        const fs::path cut = fs::path(root.Path()) / "cut.sofa";
        WriteFileBytes(cut.string(), std::vector<uint8_t>(whole.begin(), whole.begin() + 100000));
        bad.push_back(cut);
    }
    for (const fs::path& input : bad)
    {
        const fs::path out = fs::path(root.Path()) / "out";
        ImportSummary summary;
        std::string error;
        EXPECT_FALSE(ImportSofaFile(input.string(), out.string(), summary, error)) << input;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(out)) << input;
    }
    // Only the inputs are left: no temporary folders.
    for (const auto& entry : fs::directory_iterator(root.Path()))
        EXPECT_EQ(entry.path().extension(), ".sofa") << entry.path();
}
