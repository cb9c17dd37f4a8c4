/*
 * Runs the cirrane executable as a separate program and judges it by exit code, printed text and
 * the files it leaves. Each test passes its arguments through Cirrane and looks for fragments in
 * the out and err of the returned run; tests that write files do so below a TempFolder of their
 * own. Where later checks depend on a run having worked, its exit code is asserted first with the
 * error text as the message. Imported folders are also checked with CheckHrtfDataFiles, so the
 * tool's own report is not the only evidence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/hrtf/HrtfManifest.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ShippedLayouts.h"
#include "tests/support/SofaWriter.h"

namespace fs = std::filesystem;

// The cirrane executable as a user runs it.
namespace
{
// The import test is skipped when this file is not installed. The bad-input test uses the path
// without looking for it, because its expected messages there concern the destination.
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::string Slurp(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, so comparing two results means
    // something only when one of the files is known to have content.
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

// Counts line ends, not lines: text without a final newline counts one less than it shows, so
// expecting 1 also requires the message to end its line.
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
    EXPECT_NE(run.out.find("wrote 2354 data files from 710 measurements"), std::string::npos) << run.out;
    // The newlines on both sides make this a whole line of the output. The counts agree with each
    // other: 320 + 2034 = 2354.
    EXPECT_NE(run.out.find("\ncovers 2354 of 2354 grid directions (320 measured, 2034 interpolated)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("level scale"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(out / "dummy.txt"));
    EXPECT_EQ(fs::file_size(out / "H0e090a.dat"), 512u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out))
        ++files;
    // 2354 data files and two others make 2356, so a leftover file or folder at the top level
    // would show here.
    EXPECT_EQ(files, 2356u);  // the data files, the marker and the manifest
    EXPECT_EQ(CheckHrtfDataFiles(out.string()), "");

    // Into a folder with other content: stale data files go or are replaced,
    // the rest stays.
    const fs::path shared = fs::path(root.Path()) / "shared";
    fs::create_directories(shared / "img");
    // Four bytes are far from the 512 of a data file, so the size alone shows below whether the
    // import replaced this one.
    WriteFileBytes((shared / "H0e001a.dat").string(), {1, 2, 3, 4});
    WriteFileBytes((shared / "H90e005a.dat").string(), {1, 2, 3, 4});  // overhead is one file, H90e000a.dat
    WriteFileBytes((shared / "img" / "knob.png").string(), {1});
    ASSERT_EQ(Cirrane({"hrtf", "import", kDebianSet, shared}).exitCode, 0);
    EXPECT_EQ(fs::file_size(shared / "H0e001a.dat"), 512u);
    EXPECT_FALSE(fs::exists(shared / "H90e005a.dat"));
    EXPECT_TRUE(fs::exists(shared / "img" / "knob.png"));
    // Both folders come from the same set, so equal bytes show that the earlier content of the
    // shared folder had no influence.
    EXPECT_EQ(Slurp(shared / "H0e090a.dat"), Slurp(out / "H0e090a.dat"));
}

// Sets in other layouts than the grid's: the import writes a complete data
// folder and says what it covers, as info says it of the file itself.
TEST(CirraneTool, ImportsAndDescribesASetOfAnyLayout)
{
    std::string error;
    const std::unique_ptr<ShippedSet> shipped = ShippedSet::Load(CIRRANE_RESOURCE_DIR, error);
    ASSERT_TRUE(shipped) << error;
    struct Case
    {
        ShippedLayoutKind kind;
        const char* coverage;
    };
    // In the first case 37 + 144 = 181 directions are covered and 181 + 2173 = 2354 make up the
    // grid. In the second 195 + 2159 = 2354, so nothing is left for a nearest measurement and the
    // text has no such clause.
    const Case cases[] = {
        {ShippedLayoutKind::Horizontal,
         "covers 181 of 2354 grid directions (37 measured, 144 interpolated), the other 2173 take the nearest "
         "measurement (up to 90 degrees away)"},
        {ShippedLayoutKind::Elevations20, "covers 2354 of 2354 grid directions (195 measured, 2159 interpolated)"},
    };
    TempFolder root;
    for (const Case& c : cases)
    {
        const ShippedLayout layout = shipped->Layout(c.kind);
        SCOPED_TRACE(layout.name);
        // The SOFA file and the output folder share the layout's name and differ by the extension,
        // so the layouts do not collide in the one root folder.
        const fs::path sofa = fs::path(root.Path()) / (std::string(layout.name) + ".sofa");
        ASSERT_TRUE(WriteSofaFile(sofa.string(), layout.sofa, error)) << error;
        const fs::path out = fs::path(root.Path()) / layout.name;
        const ProgramRun import = Cirrane({"hrtf", "import", sofa, out});
        // A failed assertion ends the whole test, so the remaining layouts are not tried; the
        // trace above names the one that failed.
        ASSERT_EQ(import.exitCode, 0) << import.err;
        EXPECT_NE(import.out.find("wrote 2354 data files from " + std::to_string(layout.sofa.measurements.size()) +
                                  " measurements"),
                  std::string::npos)
            << import.out;
        // Built by appending: GCC 12 warns falsely on "\n" + text.
        const std::string line = std::string(c.coverage).append("\n");
        // With a newline on each side the coverage must fill its line, so a full set reported with
        // an extra clause about nearest measurements would fail. The info check below reuses the
        // same ending after its own label.
        EXPECT_NE(import.out.find(std::string("\n").append(line)), std::string::npos) << import.out;
        EXPECT_EQ(CheckHrtfDataFiles(out.string()), "");

        const ProgramRun info = Cirrane({"info", "--hrtf", sofa});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("HRTF coverage: ").append(line)), std::string::npos) << info.out;
        // Asked about the folder, info counts data files, and the import writes one for every
        // direction. Even the horizontal layout, which covers only 181 directions as a SOFA file,
        // therefore reports all 2354 here.
        const ProgramRun folder = Cirrane({"info", "--hrtf", out});
        EXPECT_NE(folder.out.find("HRTF coverage: covers 2354 of 2354 grid directions with data files\n"),
                  std::string::npos)
            << folder.out;
        EXPECT_NE(folder.out.find("HRTF set: complete\n"), std::string::npos) << folder.out;
    }
}

TEST(CirraneTool, BadInputExitsWithTwoAndWritesNothing)
{
    TempFolder root;
    const fs::path text = fs::path(root.Path()) / "notes.sofa";
    WriteFileBytes(text.string(), {'h', 'i', '\n'});
    const fs::path existing = fs::path(root.Path()) / "existing";
    fs::create_directories(existing);
    // An existing data file with known bytes, read again after all the cases to show that a failed
    // import leaves it alone.
    WriteFileBytes((existing / "H0e000a.dat").string(), {9, 9, 9, 9});
    const fs::path plainFile = fs::path(root.Path()) / "plain";
    WriteFileBytes(plainFile.string(), {1});

    struct Case
    {
        Args args;
        const char* says;
    };
    // Only named here and not created, so its absence at the end shows that a failed import makes
    // no destination folder.
    const fs::path fresh = fs::path(root.Path()) / "fresh";
    // The first three cases have an unusable source, tried with a new and an existing destination;
    // the last two have an unusable destination.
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
        // Each failure must be told in exactly one finished line on err, with nothing on out.
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(fresh));
    // Byte 9 is the tab character, so four tabs are the four bytes written above.
    EXPECT_EQ(Slurp(existing / "H0e000a.dat"), std::string(4, '\t'));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.Path()))
        ++entries;
    // notes.sofa, existing and plain make three. Counting after all the cases catches anything a
    // failed import left beside its destination.
    EXPECT_EQ(entries, 3u) << "a temporary folder was left behind";

    // Usage errors.
    EXPECT_EQ(Cirrane({"hrtf", "import", text}).exitCode, 2);
    // Calling without arguments is a usage error, while asking for help succeeds.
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
        // An empty expected text is found in any output, so "" in the table means that stream is
        // not checked.
        EXPECT_NE(run.out.find(c.out), std::string::npos) << Joined(c.args) << ": " << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << Joined(c.args) << ": " << run.err;
        // The call without arguments also exits with 2 but has no expected error text, so only the
        // unknown commands must answer in a single line.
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
    // The parameter has the opposite sign, so overhead at 90 is Elevation -90. The newline right
    // after "direction" rules out a plural for the single one, and the padding is part of the
    // match, so a changed column width fails too.
    EXPECT_NE(run.out.find("elevation  90 (Elevation -90):   1 direction\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("elevation -40 (Elevation  40):  29 directions\n"), std::string::npos) << run.out;
}

// Every parameter, the switches with the names of their values, and the
// latency at each quality (Classic's the first versions').
TEST(CirraneTool, InfoListsTheSixParametersWithTheNamesOfTheirValuesAndTheLatencyOfEachQuality)
{
    const ProgramRun run = Cirrane({"info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Fragments that end in a newline fix the rest of their line, such as the default value; the
    // others check only the label and its spacing. The texts for Quality and Diffuse EQ tie each
    // number to its name.
    for (const char* line :
         {"  1 Azimuth ", "  4 Gain ", "  5 Quality      0 Classic, 1 High    default High\n",
          "  6 Diffuse EQ   0 Off, 1 On          default On\n", "  Classic  1024 and 2048 frames\n", "  High     "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
}
