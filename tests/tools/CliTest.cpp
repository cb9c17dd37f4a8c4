#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/hrtf/HrtfManifest.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

// The cirrane executable as a user runs it.
namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Args = std::vector<std::string>;

ProgramRun Cirrane(const Args& args)
{
    return RunProgram(CIRRANE_TOOL, args);
}

// The command line, for failure messages.
std::string Joined(const Args& args)
{
    std::string line = "cirrane";
    for (const std::string& a : args)
        line += " " + a;
    return line;
}

size_t Lines(const std::string& s)
{
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}
}

TEST(CirraneTool, ImportsTheDebianSet)
{
    if (!fs::exists(kDebianSet))
        GTEST_SKIP() << kDebianSet << " is not installed";
    TempFolder root;
    const fs::path out = fs::path(root.Path()) / "kemar";
    const ProgramRun run = Cirrane({"hrtf", "import", kDebianSet, out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 368 data files"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("level scale"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(out / "dummy.txt"));
    EXPECT_EQ(fs::file_size(out / "H0e090a.dat"), 512u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++files;
    EXPECT_EQ(files, 370u);  // the data files, the marker and the manifest
    EXPECT_EQ(CheckHrtfDataFiles(out.string()), "");

    // Into a folder with other content: stale data files go, the rest stays.
    const fs::path shared = fs::path(root.Path()) / "shared";
    fs::create_directories(shared / "img");
    WriteFileBytes((shared / "H0e001a.dat").string(), {1, 2, 3, 4});
    WriteFileBytes((shared / "img" / "knob.png").string(), {1});
    ASSERT_EQ(Cirrane({"hrtf", "import", kDebianSet, shared}).exitCode, 0);
    EXPECT_FALSE(fs::exists(shared / "H0e001a.dat"));
    EXPECT_TRUE(fs::exists(shared / "img" / "knob.png"));
    EXPECT_EQ(fs::file_size(shared / "H0e000a.dat"), 512u);
}

TEST(CirraneTool, BadInputExitsWithTwoAndWritesNothing)
{
    TempFolder root;
    const fs::path text = fs::path(root.Path()) / "notes.sofa";
    WriteFileBytes(text.string(), {'h', 'i', '\n'});
    const fs::path existing = fs::path(root.Path()) / "existing";
    fs::create_directories(existing);
    WriteFileBytes((existing / "H0e000a.dat").string(), {9, 9, 9, 9});
    const fs::path plainFile = fs::path(root.Path()) / "plain";
    WriteFileBytes(plainFile.string(), {1});

    struct Case
    {
        Args args;
        const char* says;
    };
    const fs::path fresh = fs::path(root.Path()) / "fresh";
    const Case cases[] = {
        {{"hrtf", "import", text, fresh}, "not a SOFA file"},
        {{"hrtf", "import", text, existing}, "not a SOFA file"},
        {{"hrtf", "import", root.Path() + "/missing.sofa", fresh}, "cannot read"},
        {{"hrtf", "import", kDebianSet, plainFile}, "is not a folder"},
        {{"hrtf", "import", kDebianSet, root.Path() + "/no/such/parent"}, "does not exist"},
    };
    for (const Case& c : cases)
    {
        const ProgramRun run = Cirrane(c.args);
        EXPECT_EQ(run.exitCode, 2) << Joined(c.args);
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(Slurp(existing / "H0e000a.dat"), std::string(4, '\t'));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.Path()))
        ++entries;
    EXPECT_EQ(entries, 3u) << "a temporary folder was left behind";

    // Usage errors.
    EXPECT_EQ(Cirrane({"hrtf", "import", text}).exitCode, 2);
    EXPECT_EQ(Cirrane({}).exitCode, 2);
    EXPECT_EQ(Cirrane({"--help"}).exitCode, 0);
}

TEST(CirraneTool, BareHelpAndUnknownCommands)
{
    const struct
    {
        Args args;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {{}, 2, "Subcommands:", ""},
        {{"bogus"},
         2,
         "",
         "cirrane: unknown command 'bogus' (commands: hrtf, info, render, signal, snapshot; see cirrane --help)\n"},
        {{"rendr", "in.wav", "out.wav"}, 2, "", "cirrane: unknown command 'rendr'"},
    };
    for (const auto& c : cases)
    {
        const ProgramRun run = Cirrane(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << Joined(c.args);
        EXPECT_NE(run.out.find(c.out), std::string::npos) << Joined(c.args) << ": " << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << Joined(c.args) << ": " << run.err;
        if (c.exitCode != 0 && *c.err)
        {
            EXPECT_EQ(Lines(run.err), 1u) << Joined(c.args);
        }
    }
}

TEST(CirraneTool, InfoNamesEachElevationInBothConventionsAndCountsInTheSingular)
{
    const ProgramRun run = Cirrane({"info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("90 overhead, -40 below; the Elevation parameter is the negative"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("elevation  90 (Elevation -90):   1 direction\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("elevation -40 (Elevation  40):  29 directions\n"), std::string::npos) << run.out;
}
