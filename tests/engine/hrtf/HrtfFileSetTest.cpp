#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/SofaReader.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/ShippedLayouts.h"
#include "tests/support/SofaWriter.h"

namespace fs = std::filesystem;

// The files a user chooses for the plug-in, read in this process.
namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::vector<uint8_t> Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Patch
{
    std::ptrdiff_t offset;
    std::vector<uint8_t> was, now;
};

// MIT KEMAR with bytes replaced; false when the installed file is not the one
// the offsets are for.
bool PatchedKemar(const std::string& path, const std::vector<Patch>& patches)
{
    std::vector<uint8_t> bytes = Contents(kDebianSet);
    for (const Patch& p : patches)
    {
        if (bytes.size() < static_cast<size_t>(p.offset) + p.was.size() ||
            !std::equal(p.was.begin(), p.was.end(), bytes.begin() + p.offset))
            return false;
        std::copy(p.now.begin(), p.now.end(), bytes.begin() + p.offset);
    }
    WriteFileBytes(path, bytes);
    return true;
}

std::vector<uint8_t> Text(const char* text)
{
    return {text, text + std::strlen(text)};
}

std::vector<uint8_t> Little64(uint64_t value)
{
    std::vector<uint8_t> bytes(8);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(value >> (8 * k));
    return bytes;
}

long PeakKilobytes()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

SofaSpec OneMeasurement(const std::vector<double>& left, const std::vector<double>& right)
{
    SofaSpec spec;
    SofaMeasurementSpec m;
    m.ir[0] = left;
    m.ir[1] = right;
    spec.measurements.push_back(m);
    return spec;
}

const ShippedSet& Shipped()
{
    static const std::unique_ptr<ShippedSet> set = [] {
        std::string error;
        std::unique_ptr<ShippedSet> loaded = ShippedSet::Load(CIRRANE_RESOURCE_DIR, error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }();
    return *set;
}

// How much of the grid the layouts cover, as the plug-in and `cirrane info` say it.
const std::map<ShippedLayoutKind, std::string> kExpectedCoverage = {
    {ShippedLayoutKind::Full, "covers 2354 of 2354 grid directions (368 measured, 1986 interpolated)"},
    {ShippedLayoutKind::Steps1550,
     "covers 2173 of 2354 grid directions (414 measured, 1759 interpolated), the other 181 take the nearest "
     "measurement (up to 10 degrees away)"},
    {ShippedLayoutKind::Elevations20, "covers 2354 of 2354 grid directions (195 measured, 2159 interpolated)"},
    {ShippedLayoutKind::Horizontal,
     "covers 181 of 2354 grid directions (37 measured, 144 interpolated), the other 2173 take the nearest "
     "measurement (up to 90 degrees away)"},
    {ShippedLayoutKind::NoFront, "covers 2354 of 2354 grid directions (354 measured, 2000 interpolated)"},
    {ShippedLayoutKind::Rotated3, "covers 2354 of 2354 grid directions (618 measured, 1736 interpolated)"},
    {ShippedLayoutKind::Rate48k, "covers 2354 of 2354 grid directions (368 measured, 1986 interpolated)"},
};

class HrtfFileSet : public ::testing::Test
{
protected:
    std::string At(const std::string& name) const { return mFolder.Path() + "/" + name; }

    std::string WriteSofa(const std::string& name, const SofaSpec& spec) const
    {
        std::string error;
        EXPECT_TRUE(WriteSofaFile(At(name), spec, error)) << error;
        return At(name);
    }

    TempFolder mFolder;
};
}

// Each refusal is one line naming the file; nothing at the path is "not
// found"; a FIFO is refused without being waited on; a file claiming a
// gigabyte of responses is refused without that memory.
TEST_F(HrtfFileSet, RefusesWhatCannotBeRenderedInOneLine)
{
    struct Case
    {
        const char* name;
        std::function<bool(const std::string& path)> make;  // false: skip (no Debian set)
        const char* message;
        HrtfFileLoad::Outcome outcome = HrtfFileLoad::Outcome::kRefused;
    };
    const bool debian = fs::exists(kDebianSet);
    const Case cases[] = {
        {"missing.sofa", [](const std::string&) { return true; }, "HRTF file not found: missing.sofa",
         HrtfFileLoad::Outcome::kNotFound},
        {"text.sofa",
         [](const std::string& p) {
             WriteFileBytes(p, Text("not a SOFA file\n"));
             return true;
         },
         "text.sofa: not a SOFA file, or a damaged one"},
        {"truncated.sofa",
         [debian](const std::string& p) {
             if (!debian)
                 return false;
             std::vector<uint8_t> bytes = Contents(kDebianSet);
             bytes.resize(300000);
             WriteFileBytes(p, bytes);
             return true;
         },
         "truncated.sofa: not a SOFA file, or a damaged one"},
        {"convention.sofa",
         [debian](const std::string& p) {
             return debian && PatchedKemar(p, {{17645, Text("SimpleFreeFieldHRIR"), Text("SimpleFreeFieldHRTF")}});
         },
         "convention.sofa: not a SimpleFreeFieldHRIR set of FIR filters (convention 'SimpleFreeFieldHRTF')"},
        // Data.IR's dimensions and their maxima, (710, 2, 512), claim 710 x 2 x 189000 floats: 1 GiB.
        {"gigabyte.sofa",
         [debian](const std::string& p) {
             return debian &&
                    PatchedKemar(p, {{7579, Little64(512), Little64(189000)}, {7603, Little64(512), Little64(189000)}});
         },
         "gigabyte.sofa: not a SOFA file, or a damaged one"},
        {"pipe.sofa", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
         "pipe.sofa: not a regular file (a FIFO, device or socket is not read)"},
        {"plain",
         [](const std::string& p) {
             fs::create_directory(p);
             WriteFileBytes(p + "/notes.txt", Text("mine\n"));
             return true;
         },
         "plain: a folder, but not an HRTF data folder (one holds dummy.txt beside its H<elevation>e<azimuth>a.dat "
         "files)"},
        {"silent.sofa",
         [](const std::string& p) {
             std::string error;
             return WriteSofaFile(p, OneMeasurement({0.0, 1.0, 0.5}, {0.0, 0.0, 0.0}), error);
         },
         "silent.sofa: measurement 0 (elevation 0, azimuth 0) is silent in the right ear"},
        {"nan.sofa",
         [](const std::string& p) {
             std::string error;
             return WriteSofaFile(p, OneMeasurement({0.0, std::nan(""), 0.5}, {0.0, 0.5, 0.25}), error);
         },
         "nan.sofa: measurement 0 (elevation 0, azimuth 0) holds a sample that is not a finite number"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = At(c.name);
        if (!c.make(path))
            continue;
        const long before = PeakKilobytes();
        const HrtfFileLoad load = AcquireHrtfFile(path);
        EXPECT_LT(PeakKilobytes() - before, 256 * 1024) << "kilobytes more at the peak";
        EXPECT_EQ(load.outcome, c.outcome);
        EXPECT_EQ(load.message, c.message);
        EXPECT_EQ(load.name, c.name);
        EXPECT_EQ(load.set, nullptr);
        EXPECT_EQ(load.message, load.outcome == HrtfFileLoad::Outcome::kNotFound ? "HRTF file not found: " + load.name
                                                                                 : load.name + ": " + load.reason);
    }
}

TEST_F(HrtfFileSet, LoadsADataFolderAsTheLoaderDoes)
{
    const HrtfFileLoad load = AcquireHrtfFile(std::string(CIRRANE_RESOURCE_DIR) + "/");
    ASSERT_EQ(load.outcome, HrtfFileLoad::Outcome::kLoaded) << load.message;
    EXPECT_EQ(load.name, "resources");
    EXPECT_EQ(load.message, "");
    EXPECT_EQ(load.coverage,
              "covers 368 of 2354 grid directions with data files, the other 1986 repeat the file of the azimuth below "
              "(Classic; High interpolates them)");
    EXPECT_EQ(load.set->MeasuredDirections(), LoadHrtfSet(CIRRANE_RESOURCE_DIR)->MeasuredDirections());

    // A data folder the loader finds incomplete is refused as the plug-in refuses it.
    struct Incomplete
    {
        const char* name;
        bool withFile;
        const char* says;
    };
    for (const Incomplete& c :
         {Incomplete{"marker-only", false, "is incomplete: it holds no usable data file"},
          Incomplete{"one-file", true, "is incomplete: elevation -40 has no measurement at azimuth 0"}})
    {
        const std::string folder = At(c.name);
        fs::create_directory(folder);
        WriteFileBytes(folder + "/dummy.txt", Text("marker\n"));
        if (c.withFile)
            WriteDataFile(folder, 0, 0, PlausibleDataFile(1000, -1000));
        const HrtfFileLoad incomplete = AcquireHrtfFile(folder);
        EXPECT_EQ(incomplete.outcome, HrtfFileLoad::Outcome::kRefused);
        EXPECT_EQ(incomplete.message.rfind(std::string(c.name) + ": the HRTF set in '", 0), 0u) << incomplete.message;
        EXPECT_NE(incomplete.message.find(c.says), std::string::npos) << incomplete.message;
        EXPECT_EQ(incomplete.message.find('\n'), std::string::npos);
    }
}

// The shipped set in the layouts of public measured sets, each as a SOFA
// file: every one loads; at the grid's own directions the full layout gives
// the shipped responses back, and the same layout at 48 kHz (resampled
// there and back) nearly so.
TEST_F(HrtfFileSet, LoadsSofaFilesOfEveryLayout)
{
    std::shared_ptr<const HRTF> full, resampled;
    for (const ShippedLayoutKind kind : AllShippedLayouts())
    {
        const ShippedLayout layout = Shipped().Layout(kind);
        SCOPED_TRACE(layout.name);
        const HrtfFileLoad load = AcquireHrtfFile(WriteSofa(std::string(layout.name) + ".sofa", layout.sofa));
        ASSERT_EQ(load.outcome, HrtfFileLoad::Outcome::kLoaded) << load.message;
        const auto expected = kExpectedCoverage.find(kind);
        if (expected != kExpectedCoverage.end())
        {
            EXPECT_EQ(load.coverage, expected->second);
        }
        else
        {
            // Sets not on the grid's rings: nearly everything interpolated.
            EXPECT_GT(load.set->MeasuredDirections(), kGridDirections * 9 / 10) << load.coverage;
        }
        if (kind == ShippedLayoutKind::Full)
            full = load.set;
        if (kind == ShippedLayoutKind::Rate48k)
            resampled = load.set;
    }
    ASSERT_TRUE(full && resampled);
    const std::unique_ptr<HRTF> shipped = LoadHrtfSet(CIRRANE_RESOURCE_DIR);
    // The file directions, both halves; overhead once.
    std::vector<std::pair<int, int>> directions;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int az = 0; az < (i == kHrtfElevations - 1 ? 1 : kHrtfAzimuths); ++az)
            if (shipped->IsMeasured(i, az <= kHrtfLastFileAzimuth ? az : kHrtfAzimuths - az))
                directions.emplace_back(i, az);
    const auto fetch = [](const HRTF& set, int i, int az, int ear) {
        SampleBuf r;
        EXPECT_TRUE(set.FetchResponse(r, i, az, ear));
        return std::vector<double>(r.Data(), r.Data() + r.Size());
    };
    // The layout calibrates its grid anew: one level factor for all.
    double cross = 0.0, power = 0.0;
    for (const auto& [i, az] : directions)
        for (int ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> a = fetch(*shipped, i, az, ear), b = fetch(*full, i, az, ear);
            for (size_t k = 0; k < a.size(); ++k)
            {
                cross += a[k] * b[k];
                power += a[k] * a[k];
            }
        }
    const double scale = cross / power;
    EXPECT_NEAR(20 * std::log10(scale), 0.0, 0.1);
    double error = 0.0, energy = 0.0;
    for (const auto& [i, az] : directions)
        for (int ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> a = fetch(*shipped, i, az, ear), b = fetch(*full, i, az, ear),
                                      c = fetch(*resampled, i, az, ear);
            ASSERT_EQ(a.size(), b.size());
            ASSERT_EQ(c.size(), b.size());
            for (size_t k = 0; k < a.size(); ++k)
            {
                // The file holds doubles; libmysofa reads them as floats.
                ASSERT_NEAR(b[k], scale * a[k], 1e-6) << i << " " << az << " " << ear << " " << k;
                error += (c[k] - b[k]) * (c[k] - b[k]);
                energy += b[k] * b[k];
            }
        }
    EXPECT_LT(10 * std::log10(error / energy), -40.0) << "the 48 kHz round trip";
}

// One set per file while anyone holds it, loaded once however many ask at
// once; a file changed since is read again.
TEST_F(HrtfFileSet, CachesOneSetPerFileAsItIs)
{
    if (!fs::exists(kDebianSet))
        GTEST_SKIP() << kDebianSet << " is not installed";
    const std::string path = At("kemar.sofa");
    fs::copy_file(kDebianSet, path);
    static std::atomic<int> reads;
    reads = 0;
    SetSofaSetReader([](const std::string& file, double rate, MeasuredSet& set, std::string& error) {
        ++reads;
        return ReadSofaSetHere(file, rate, set, error);
    });
    std::vector<HrtfFileLoad> loads(4);
    std::vector<std::thread> threads;
    threads.reserve(loads.size());
    for (HrtfFileLoad& load : loads)
        threads.emplace_back([&load, &path] { load = AcquireHrtfFile(path); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(reads.load(), 1);
    for (const HrtfFileLoad& load : loads)
    {
        ASSERT_EQ(load.outcome, HrtfFileLoad::Outcome::kLoaded) << load.message;
        EXPECT_EQ(load.set, loads[0].set);
        EXPECT_EQ(load.coverage, "covers 2354 of 2354 grid directions (320 measured, 2034 interpolated)");
    }
    EXPECT_EQ(AcquireHrtfFile(mFolder.Path() + "/./kemar.sofa").set, loads[0].set) << "the same file by another name";

    // Touched: another version of the file.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    HrtfFileLoad touched = AcquireHrtfFile(path);
    ASSERT_EQ(touched.outcome, HrtfFileLoad::Outcome::kLoaded);
    EXPECT_NE(touched.set, loads[0].set);
    EXPECT_EQ(reads.load(), 2);

    // Freed with the last holder, read again after that.
    std::weak_ptr<const HRTF> watch = touched.set;
    loads.clear();
    touched.set.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(AcquireHrtfFile(path).outcome, HrtfFileLoad::Outcome::kLoaded);
    EXPECT_EQ(reads.load(), 3);
    SetSofaSetReader(nullptr);
}
