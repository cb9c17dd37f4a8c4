#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IParam.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

// The manual the build leaves in the plug-in bundle's data folder, read as a
// user's PDF viewer would show it.
namespace
{
// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, so two
// missing files would compare equal; callers check existence or size as well.
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines with runs of blanks as one blank, without leading and trailing ones.
std::vector<std::string> Lines(const std::string& text)
{
    // Empty lines stay in the result as empty strings, so positions still match the tool's output,
    // which the font check relies on to skip its header.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string joined;
        // "  Azimuth     90  right" becomes "Azimuth 90 right".
        for (std::string word; words >> word;)
            joined += (joined.empty() ? "" : " ") + word;
        lines.push_back(joined);
    }
    return lines;
}

// The text, with the layout of each line kept.
std::vector<std::string> ManualLines()
{
    // With -layout the cells of a table row stay on one text line, which the row checks need; the
    // final "-" sends the text to stdout.
    const ProgramRun run = RunProgram("/usr/bin/pdftotext", {"-layout", CIRRANE_MANUAL_IN_BUNDLE, "-"});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Lines(run.out);
}

// Matches part of a line, so an expected row is also found when more text stands before or after
// it.
bool HasLine(const std::vector<std::string>& lines, const std::string& part)
{
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}
}

TEST(Manual, ShipsInTheBundleDataFolder)
{
    ASSERT_TRUE(fs::is_regular_file(CIRRANE_MANUAL_IN_BUNDLE));
    EXPECT_TRUE(fs::is_regular_file(fs::path(CIRRANE_MANUAL_IN_BUNDLE).parent_path() / "dummy.txt"));
    // A PDF starts with this marker; substr copes with a file shorter than five bytes.
    EXPECT_EQ(Slurp(CIRRANE_MANUAL_IN_BUNDLE).substr(0, 5), "%PDF-");
}

TEST(Manual, ShipsInTheAaxBundleToo)
{
#ifdef CIRRANE_MANUAL_IN_AAX_BUNDLE
    ASSERT_TRUE(fs::is_regular_file(CIRRANE_MANUAL_IN_AAX_BUNDLE));
    EXPECT_TRUE(fs::is_regular_file(fs::path(CIRRANE_MANUAL_IN_AAX_BUNDLE).parent_path() / "dummy.txt"));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole PDFs.
    EXPECT_TRUE(Slurp(CIRRANE_MANUAL_IN_AAX_BUNDLE) == Slurp(CIRRANE_MANUAL_IN_BUNDLE));
#else
    GTEST_SKIP() << "the AAX plug-in is not built (no CIRRANE_AAX_SDK)";
#endif
}

TEST(Manual, NamesEachParameterWithItsRange)
{
    // The ranges of the plug-in itself, not a copy.
    PlatformContext platform;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    const std::vector<std::string> text = ManualLines();
    // Covers the parameters with index 0 to 3; one added after them is not checked until this
    // bound grows.
    for (int i = 0; i < 4; ++i)
    {
        const IParam& p = *plug->ParamAt(i);
        char low[32], high[32];
        p.FormatValue(p.Min(), false, low, false);
        p.FormatValue(p.Max(), false, high, false);
        // The manual must use the plug-in's own formatting: name, lowest value, "to", highest
        // value, with single blanks between them.
        const std::string range = std::string(low) + " to " + high;
        EXPECT_TRUE(HasLine(text, std::string(p.NameText()) + " " + range)) << p.NameText() << " " << range;
    }
}

TEST(Manual, HoldsTheDirectionTable)
{
    const std::vector<std::string> text = ManualLines();
    // Each row: Azimuth and where it is heard, then Elevation and where it is heard.
    const char* rows[] = {
        "0 behind -90 overhead",
        "90 right -45 halfway up",
        "-90 left 0 level with the ears",
        "180 or -180 in front 40 40 degrees below the ears",
    };
    for (const char* row : rows)
        EXPECT_TRUE(HasLine(text, row)) << row;
}

TEST(Manual, ShowsTheCommandLineExamples)
{
    const std::vector<std::string> text = ManualLines();
    // Each example must fit on one line of the PDF: a command wrapped in the layout is split over
    // two entries and not found.
    const char* examples[] = {
        "cirrane render voice.wav voice-right.wav --azimuth 90 --elevation -20",
        "cirrane render voice.wav voice-orbit.wav --orbit 10",
        "cirrane render voice.wav voice-moves.wav --automation moves.csv",
        "frame,parameter,value",
        "48000,azimuth,90",
        "cirrane hrtf import my-head.sofa my-head",
        "cirrane render voice.wav voice-mine.wav --hrtf my-head",
        "bench/render/render_vs_sofalizer.sh",
        "bench/motion/motion_artefacts.sh",
        "cirrane hrtf plot hrtf.png",
    };
    for (const char* example : examples)
        EXPECT_TRUE(HasLine(text, example)) << example;
}

TEST(Manual, EmbedsItsFontsAndPictures)
{
    const ProgramRun fonts = RunProgram("/usr/bin/pdffonts", {CIRRANE_MANUAL_IN_BUNDLE});
    ASSERT_EQ(fonts.exitCode, 0) << fonts.err;
    // After the two header lines, one line per font: name, type, encoding, then
    // "emb", "sub", "uni" (yes or no) and the object number; "emb" is yes for each.
    const std::vector<std::string> lines = Lines(fonts.out);
    // Two header lines and at least three fonts.
    ASSERT_GE(lines.size(), 5u);
    for (size_t n = 2; n < lines.size(); ++n)
    {
        std::istringstream words(lines[n]);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        ASSERT_GE(w.size(), 7u) << lines[n];
        // Counted from the end, since a font type such as "Type 1" or "CID TrueType" holds a blank
        // and shifts the columns from the left. The last five words are emb, sub, uni, object
        // number and generation, so emb is at size - 5.
        EXPECT_EQ(w[w.size() - 5], "yes") << lines[n];
    }

    // The list has a row per image with its type, width and height. The blanks in the pattern keep
    // 454 and 448 from matching inside longer numbers.
    const ProgramRun images = RunProgram("/usr/bin/pdfimages", {"-list", CIRRANE_MANUAL_IN_BUNDLE});
    ASSERT_EQ(images.exitCode, 0) << images.err;
    // The editor, pixel for pixel.
    EXPECT_TRUE(HasLine(Lines(images.out), " image 454 448 ")) << images.out;
}

TEST(Manual, RebuildsToIdenticalBytes)
{
    TempFolder scratch;
    const fs::path again = fs::path(scratch.Path()) / "again.pdf";
    // CMake runs the recipe as a script; the -D values must come before -P to be visible in it.
    // Work and output paths both lie in the scratch folder, so the shipped manual isn't
    // overwritten.
    const ProgramRun run = RunProgram(CIRRANE_CMAKE, {"-DWORK_DIR=" + scratch.Path() + "/work",
                                                      "-DOUTPUT=" + again.string(), "-P", CIRRANE_MANUAL_RECIPE});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string built = Slurp(CIRRANE_MANUAL_IN_BUNDLE);
    // Keeps two empty or truncated files from passing as identical.
    EXPECT_GT(built.size(), 10000u);
    EXPECT_TRUE(Slurp(again) == built) << "rebuilt " << fs::file_size(again) << " bytes, shipped " << built.size();
}

// Outside a git checkout (a source tarball: the recipe has no commit time)
// the PDF is dated by the newest file of the manual's folder, not by the
// clock, so two builds are identical too.
TEST(Manual, RebuildsToIdenticalBytesOutsideGit)
{
    TempFolder scratch;
    auto build = [&](const std::string& name) {
        const fs::path pdf = fs::path(scratch.Path()) / (name + ".pdf");
        const ProgramRun run = RunProgram(CIRRANE_CMAKE, {"-DEPOCH=", "-DWORK_DIR=" + scratch.Path() + "/" + name,
                                                          "-DOUTPUT=" + pdf.string(), "-P", CIRRANE_MANUAL_RECIPE});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        return Slurp(pdf);
    };
    const std::string first = build("first");
    EXPECT_GT(first.size(), 10000u);
    EXPECT_TRUE(build("second") == first);

    auto newest = fs::file_time_type::min();
    for (const fs::directory_entry& entry : fs::directory_iterator(CIRRANE_MANUAL_SOURCE_DIR))
        if (entry.is_regular_file())
            newest = std::max(newest, entry.last_write_time());
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(newest)));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char date[32];
    std::strftime(date, sizeof date, "/CreationDate (D:%Y%m%d%H%M%S", &utc);
    EXPECT_NE(first.find(date), std::string::npos) << date;
}
