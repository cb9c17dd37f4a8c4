#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/HrtfManifest.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/tools/BrokenDataFolders.h"

namespace fs = std::filesystem;

namespace
{
// The copies of the shipped set the build makes, each with its manifest:
// beside cirrane first, then the plug-in bundles' (joined with ':').
std::vector<std::string> ShippedCopies()
{
    std::vector<std::string> folders;
    std::stringstream list(CIRRANE_SHIPPED_COPIES);
    for (std::string folder; std::getline(list, folder, ':');)
        folders.push_back(folder);
    return folders;
}

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

void Replace(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A hand-made complete set: every elevation at azimuths 0, 30 ... 180, one file overhead.
void WriteHandMadeSet(const std::string& folder)
{
    WriteFileBytes(folder + "/dummy.txt", {});
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= (i == kHrtfElevations - 1 ? 0 : kHrtfLastFileAzimuth); a += 30)
            WriteDataFile(folder, HrtfElevationOfIndex(i), a, PlausibleDataFile(static_cast<int16_t>(100 + a), 200));
}

int SlotsFilled(const HRTF& set)
{
    int n = 0;
    SampleBuf out;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a < kHrtfAzimuths; ++a)
            n += set.FetchResponse(out, i, a, 0) ? 1 : 0;
    return n;
}
}

// Every broken folder the hosts are tested with, made from the build's copy
// of the shipped set: a damaged one is refused whole, the message starting
// with the file's name, and holds nothing that could play; the others are
// incomplete sets.
TEST(HrtfManifest, DamagedFoldersAreRefusedNamingTheFile)
{
    TempFolder root;
    for (const BrokenDataFolder& c : BrokenDataFolders())
    {
        SCOPED_TRACE(c.name);
        const std::string folder = root.Path() + "/set";
        ASSERT_TRUE(MakeBrokenDataFolder(c.name, ShippedCopies().front(), folder));
        const auto set = LoadHrtfSet(folder.c_str());
        const std::string problem = HrtfSetProblem(folder, *set);
        EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
        EXPECT_NE(problem.find(folder), std::string::npos) << problem;
        if (c.damaged.empty())
            EXPECT_EQ(set->Damage(), "");
        else
        {
            EXPECT_EQ(set->Damage().rfind(c.damaged, 0), 0u) << set->Damage();
            EXPECT_EQ(problem.find("is damaged: " + c.damaged), problem.find("is damaged: ")) << problem;
            EXPECT_EQ(set->MeasuredDirections(), 0);
            EXPECT_EQ(SlotsFilled(*set), 0);
        }
        fs::remove_all(folder);
    }
}

// What a manifest may not say, on a small hand-made set whose manifest the
// loader accepts until it is edited.
TEST(HrtfManifest, MalformedOrContradictingManifestRefusesTheFolder)
{
    const std::string hashLine = "  H0e000a.dat\n";
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> edit;  // of the manifest's text
        const char* says;
    };
    auto replace = [](const std::string& from, const std::string& to) {
        return [from, to](std::string& text) { Replace(text, from, to); };
    };
    const Case cases[] = {
        {"a size changed", replace("# size 512 H0e000a.dat", "# size 511 H0e000a.dat"),
         "H0e000a.dat is 512 bytes, manifest.sha256 says 511 bytes"},
        {"a size given twice", replace("# size 512 H0e000a.dat", "# size 512 H0e000a.dat\n# size 512 H0e000a.dat"),
         "gives the size of H0e000a.dat a second time"},
        {"a size line removed", replace("# size 512 H0e000a.dat\n", ""),
         "manifest.sha256 gives no size for H0e000a.dat"},
        {"a hash line removed", [&](std::string& text) { text.erase(text.find(hashLine) - 64, 64 + hashLine.size()); },
         "manifest.sha256 gives no SHA-256 for H0e000a.dat"},
        {"a hash with a non-hex digit", [&](std::string& text) { text[text.find(hashLine) - 64] = 'g'; },
         "is not \"<SHA-256 in hex>  <data file>\""},
        {"a name that is no data file", replace("# size 512 H0e000a.dat", "# size 512 ../H0e000a.dat"),
         "is not \"# size"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteHandMadeSet(folder.Path());
        std::string error;
        ASSERT_TRUE(WriteHrtfManifest(folder.Path(), error)) << error;
        const std::string manifest = folder.Path() + "/" + kHrtfManifestName;
        std::string text = Slurp(manifest);
        c.edit(text);
        WriteText(manifest, text);
        const std::string damage = CheckHrtfDataFiles(folder.Path());
        EXPECT_NE(damage.find(c.says), std::string::npos) << damage;
        EXPECT_EQ(LoadHrtfSet(folder.Path().c_str())->MeasuredDirections(), 0);
    }

    TempFolder folder;
    WriteHandMadeSet(folder.Path());
    fs::create_directory(folder.Path() + "/" + kHrtfManifestName);
    EXPECT_EQ(CheckHrtfDataFiles(folder.Path()), "manifest.sha256 is not a regular file");
}

// The set as users get it: each copy the build makes carries a manifest,
// generated from resources/ (which stays without one), that the loader
// verifies and sha256sum accepts too.
TEST(HrtfManifest, EveryShippedCopyCarriesAManifestTheLoaderVerifies)
{
    EXPECT_FALSE(fs::exists(std::string(CIRRANE_RESOURCE_DIR) + "/" + kHrtfManifestName));
    TempFolder regenerated;
    for (const auto& entry : fs::directory_iterator(CIRRANE_RESOURCE_DIR))
        if (IsHrtfDataFileName(entry.path().filename().string()))
            fs::copy_file(entry.path(), regenerated.Path() / entry.path().filename());
    std::string error;
    ASSERT_TRUE(WriteHrtfManifest(regenerated.Path(), error)) << error;
    const std::string expected = Slurp(regenerated.Path() + "/" + kHrtfManifestName);
    EXPECT_NE(expected.find("# size 512 H0e000a.dat\n"), std::string::npos);

    ASSERT_GE(ShippedCopies().size(), 2u);
    for (const std::string& folder : ShippedCopies())
    {
        SCOPED_TRACE(folder);
        EXPECT_EQ(Slurp(folder + "/" + kHrtfManifestName), expected);
        EXPECT_EQ(CheckHrtfDataFiles(folder), "");
        const auto set = LoadHrtfSet(folder.c_str());
        EXPECT_EQ(HrtfSetProblem(folder, *set), "");
        EXPECT_EQ(set->MeasuredDirections(), 368);
        const ProgramRun check = RunProgram(
            "/bin/sh", {"-c", "cd \"$1\" && sha256sum --check --strict --quiet manifest.sha256", "sh", folder});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

// A folder made by hand, without a manifest, loads when its files are
// plausible; the manifest written for it then keeps it loading, and the
// writer leaves no temporary file.
TEST(HrtfManifest, HandMadeFolderLoadsWithOrWithoutAManifest)
{
    TempFolder folder;
    WriteHandMadeSet(folder.Path());
    auto set = LoadHrtfSet(folder.Path().c_str());
    EXPECT_EQ(HrtfSetProblem(folder.Path(), *set), "");
    EXPECT_EQ(set->MeasuredDirections(), 13 * 7 + 1);

    std::string error;
    ASSERT_TRUE(WriteHrtfManifest(folder.Path(), error)) << error;
    set = LoadHrtfSet(folder.Path().c_str());
    EXPECT_EQ(HrtfSetProblem(folder.Path(), *set), "");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 13u * 7 + 1 + 2) << "data files, dummy.txt and the manifest";

    EXPECT_FALSE(WriteHrtfManifest(folder.Path() + "/missing", error));
    EXPECT_NE(error.find(folder.Path() + "/missing"), std::string::npos) << error;
}

TEST(HrtfManifest, DataFileNames)
{
    for (const char* name : {"H0e000a.dat", "H-40e180a.dat", "H90e000a.dat", "H5e001a.dat"})
        EXPECT_TRUE(IsHrtfDataFileName(name)) << name;
    for (const char* name : {"h0e000a.dat", "H0e00a.dat", "He000a.dat", "H-e000a.dat", "H0e000a.dat.part",
                             "../H0e000a.dat", "H0e0000a.dat", "H1000e000a.dat", "dummy.txt", "manifest.sha256"})
        EXPECT_FALSE(IsHrtfDataFileName(name)) << name;
}
