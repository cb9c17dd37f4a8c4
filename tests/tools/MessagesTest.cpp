#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CirraneVersion.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"
#include "tools/cirrane/AudioFile.h"

namespace fs = std::filesystem;

// What the tool says when it refuses: one line on stderr in its own words,
// the exit code that tells bad input (2) from the system's failure (1), and
// nothing left behind.
namespace
{
constexpr const char* kDebianSet = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

struct Case
{
    std::vector<std::string> args;  // "@" stands for the test's folder
    int exitCode;
    std::string err;       // the whole of stderr less its newline, "@" as in args
    bool pattern = false;  // err is a regular expression (the folder escaped)
};

std::string Substituted(std::string text, const std::string& folder)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
        text.replace(at, 1, folder);
    return text;
}

std::string Escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Every path under folder, relative to it.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
}

// Runs each case with TMPDIR in the folder, so that a conversion's temporary
// set is seen too, and checks that the folder holds afterwards what it held before.
void Check(const std::vector<Case>& cases, const std::string& folder, const std::string& tmp)
{
    for (const Case& c : cases)
    {
        // Under LeakSanitizer the fontconfig blocks the tool's own suppressions
        // cover would otherwise be summarised on stderr.
        std::vector<std::string> args = {"TMPDIR=" + tmp, "LSAN_OPTIONS=print_suppressions=0", CIRRANE_TOOL};
        for (const std::string& a : c.args)
            args.push_back(Substituted(a, folder));
        std::string line = "cirrane";
        for (size_t i = 3; i < args.size(); ++i)
            line += " " + args[i];
        SCOPED_TRACE(line);
        const std::set<std::string> before = Listing(folder);
        const ProgramRun run = RunProgram("/usr/bin/env", args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        const std::string said = run.err.substr(0, run.err.size() - 1);
        if (c.pattern)
            EXPECT_TRUE(std::regex_match(said, std::regex(Substituted(c.err, Escaped(folder))))) << said;
        else
            EXPECT_EQ(said, Substituted(c.err, folder));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Listing(folder), before) << "a file was left behind or removed";
    }
}

// A folder with an input, a text file named like a SOFA file and plain folders.
class Messages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioData audio;
        audio.sampleRate = 44100;
        audio.channels.assign(1, std::vector<double>(256, 0.25));
        std::string error;
        ASSERT_TRUE(WriteAudioFile(At("in.wav"), audio, SampleFormat::kFloat32, error)) << error;
        WriteFileBytes(At("text.sofa"), {'h', 'i', '\n'});
        fs::create_directories(At("plain"));
        fs::create_directories(At("folder.png"));
        fs::create_directories(At("tmp"));
    }

    std::string At(const std::string& name) const { return mRoot.Path() + "/" + name; }

    TempFolder mRoot;
};
}

TEST_F(Messages, ParseErrorsNameTheOptionAndWhatItTakes)
{
    const std::vector<Case> cases = {
        {{"render", "@/in.wav", "@/out.wav", "--azimut", "90"},
         2,
         "cirrane render: unknown option '--azimut'; did you mean '--azimuth'?"},
        {{"render", "--elevaton", "10", "@/in.wav", "@/out.wav"},
         2,
         "cirrane render: unknown option '--elevaton'; did you mean '--elevation'?"},
        {{"render", "@/in.wav", "@/out.wav", "--frobnicate"},
         2,
         "cirrane render: unknown option '--frobnicate' (see cirrane render --help)"},
        {{"--verison"}, 2, "cirrane: unknown option '--verison'; did you mean '--version'?"},
        {{"render", "@/in.wav", "@/out.wav", "--azimuth", "ninety"},
         2,
         "cirrane render: --azimuth takes a number, not 'ninety'"},
        {{"render", "@/in.wav", "@/out.wav", "--block=1.5"},
         2,
         "cirrane render: --block takes a whole number, not '1.5'"},
        {{"hrtf", "plot", "@/p.png", "--elevation", "up"},
         2,
         "cirrane hrtf plot: --elevation takes a number, not 'up'"},
        {{"signal", "@/s.wav", "--rate", "48k"}, 2, "cirrane signal: --rate takes a whole number, not '48k'"},
        {{"render", "@/in.wav", "@/out.wav", "--quiet=maybe"},
         2,
         "cirrane render: --quiet takes no value, not 'maybe'"},
        {{"render", "@/in.wav", "@/out.wav", "--azimuth"},
         2,
         "cirrane render: --azimuth takes a number; none was given"},
        {{"render", "@/in.wav", "@/out.wav", "--gain", "1", "--gain", "2"},
         2,
         "cirrane render: --gain is given more than once"},
        {{"render", "@/in.wav"}, 2, "cirrane render: missing OUT (usage: cirrane render IN OUT [options])"},
        {{"hrtf", "import", "@/text.sofa"},
         2,
         "cirrane hrtf import: missing OUTDIR (usage: cirrane hrtf import FILE OUTDIR [options])"},
        {{"render", "@/in.wav", "@/out.wav", "more.wav"},
         2,
         "cirrane render: unexpected argument 'more.wav' (usage: cirrane render IN OUT [options])"},
        {{"rendr", "@/in.wav", "@/out.wav"}, 2, "cirrane: unknown command 'rendr'; did you mean 'render'?"},
        {{"bogus"},
         2,
         "cirrane: unknown command 'bogus' (commands: hrtf, info, render, signal, snapshot; see cirrane --help)"},
        {{"hrtf", "plto", "@/p.png"}, 2, "cirrane hrtf: unknown command 'plto'; did you mean 'plot'?"},
        {{"hrtf"}, 2, "cirrane hrtf: missing a command (commands: import, plot; see cirrane hrtf --help)"},
    };
    Check(cases, mRoot.Path(), At("tmp"));
}

TEST_F(Messages, ValuesOutOfRangeSayTheRange)
{
    const std::vector<Case> cases = {
        {{"signal", "@/s.wav", "--seconds", "0"}, 2, "cirrane signal: --seconds takes a length above 0 and up to 3600"},
        {{"render", "@/in.wav", "@/out.wav", "--gain", "nan"},
         2,
         "cirrane render: --gain takes a number from -12 to 12, not nan"},
        {{"render", "@/in.wav", "@/out.wav", "--azimuth", "180.0000001"},
         2,
         "cirrane render: --azimuth 180.0000001 is outside -180 to 180"},
        {{"snapshot", "@/s.png", "--width", "0.5"}, 2, "cirrane snapshot: --width 0.5 is outside 1 to 90"},
    };
    Check(cases, mRoot.Path(), At("tmp"));
}

// What the user gave and why it is not a set, never the marker file's name.
TEST_F(Messages, AnHrtfThatIsNoSetIsNamedWithTheReason)
{
    const std::string notAFolder =
        " is a folder but not an HRTF data folder (cirrane hrtf import makes one from a SOFA file)";
    const std::vector<Case> cases = {
        {{"info", "--hrtf", "@/missing"}, 2, "cirrane info: --hrtf '@/missing': no such file or folder"},
        {{"info", "--hrtf", "@/missing.sofa"}, 2, "cirrane info: --hrtf '@/missing.sofa': no such file or folder"},
        {{"info", "--hrtf", "@/in.wav/set"}, 2, "cirrane info: --hrtf '@/in.wav/set': no such file or folder"},
        {{"info", "--hrtf", "@/plain"}, 2, "cirrane info: --hrtf '@/plain'" + notAFolder},
        {{"info", "--hrtf", "@/text.sofa"}, 2, "cirrane info: @/text.sofa: not a SOFA file, or a damaged one"},
        {{"info", "--hrtf", "@/in.wav"}, 2, "cirrane info: @/in.wav: not a SOFA file, or a damaged one"},
        {{"render", "@/in.wav", "@/out.wav", "--hrtf", "@/missing"},
         2,
         "cirrane render: --hrtf '@/missing': no such file or folder"},
        {{"render", "@/in.wav", "@/out.wav", "--hrtf", "@/plain"}, 2, "cirrane render: --hrtf '@/plain'" + notAFolder},
        {{"hrtf", "plot", "@/p.png", "--hrtf", "@/plain"}, 2, "cirrane hrtf plot: --hrtf '@/plain'" + notAFolder},
        {{"hrtf", "import", "@/text.sofa", "@/set"},
         2,
         "cirrane hrtf import: @/text.sofa: not a SOFA file, or a damaged one"},
        {{"hrtf", "import", "@/plain", "@/set"}, 2, "cirrane hrtf import: @/plain is a folder, not a SOFA file"},
        {{"snapshot", "@/folder.png"}, 2, "cirrane snapshot: OUT '@/folder.png' is a folder, not a regular file"},
    };
    Check(cases, mRoot.Path(), At("tmp"));
}

// info reads what render reads: a SOFA file is brought onto the grid in
// memory, as the plug-in reads it, and reported under its own name.
TEST_F(Messages, InfoReportsASofaFileAsRenderUsesIt)
{
    if (!fs::exists(kDebianSet))
        GTEST_SKIP() << kDebianSet << " is not installed";
    const ProgramRun run =
        RunProgram("/usr/bin/env", {"TMPDIR=" + At("tmp"), CIRRANE_TOOL, "info", "--hrtf", kDebianSet});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("HRTF set: " + std::string(kDebianSet) +
                           " (a SOFA file, converted), 2354 of 2354 directions covered"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nHRTF coverage: covers 2354 of 2354 grid directions (320 measured, 2034 interpolated)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("HRTF set: complete\n"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(At("tmp"))) << "nothing is written for it";
}

TEST(MessagesVersion, PrintsTheProjectVersion)
{
    const ProgramRun run = RunProgram(CIRRANE_TOOL, {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("cirrane ") + kCirraneVersionText + "\n");
    EXPECT_EQ(run.err, "");
}

// A full disk is the system's failure, not the input's: exit code 1, the file
// and the reason named, nothing left. The disk is a 16 KiB tmpfs mounted in a
// mount namespace of this test process, which its children share and which
// goes with the process.
TEST_F(Messages, AFullDiskExitsWithOneNamingTheFileAndTheReason)
{
    if (!fs::exists(kDebianSet))
        GTEST_SKIP() << kDebianSet << " is not installed";
    const std::string full = At("full");
    fs::create_directories(full);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};

    const std::string noSpace = std::strerror(ENOSPC);
    const std::vector<Case> cases = {
        {{"snapshot", "@/full/a.png"}, 1, "cirrane snapshot: OUT '@/full/a.png' cannot be written: " + noSpace},
        {{"hrtf", "plot", "@/full/p.png"}, 1, "cirrane hrtf plot: '@/full/p.png' cannot be written: " + noSpace},
        {{"hrtf", "import", kDebianSet, "@/full/set"},
         1,
         "cirrane hrtf import: cannot write the set into @/full/set: " + noSpace},
    };
    Check(cases, mRoot.Path(), At("tmp"));
    EXPECT_TRUE(fs::is_empty(full));
}
