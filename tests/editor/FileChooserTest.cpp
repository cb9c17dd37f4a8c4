// The file chooser's dialog programs, played by stand-ins on PATH, with no
// session bus in the environment so that the portal is skipped.
#include "editor/FileChooser.h"
#include "tests/editor/ChooserTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace
{
using Kind = FileChooserOutcome::Kind;
using Target = FileChooser::Target;

// Matches whole lines, so --directory is not found inside a longer argument.
bool Holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FileChooser, TheFirstDialogProgramOnPathAnswersWithItsArguments)
{
    const struct
    {
        const char* name;
        std::vector<const char*> programs;  // stand-ins on PATH, each printing "/sets/NAME/my set.sofa"
        const char* backend;                // CIRRANE_FILE_CHOOSER
        Target target;
        const char* answer;  // the program that answers; null: none
        // Arguments that must be among those received; an empty list checks only who answered.
        std::vector<const char*> arguments;
    } cases[] = {
        {"zenity first",
         {"zenity", "kdialog"},
         nullptr,
         Target::kSofaFile,
         "zenity",
         {"--file-selection", "--title=Pick", "--file-filter=SOFA files (*.sofa) | *.sofa",
          "--file-filter=All files | *", "--filename=/start/"}},
        {"zenity for a folder",
         {"zenity"},
         nullptr,
         Target::kDataFolder,
         "zenity",
         {"--file-selection", "--directory", "--filename=/start/"}},
        {"kdialog without zenity",
         {"kdialog"},
         nullptr,
         Target::kSofaFile,
         "kdialog",
         {"--title", "Pick", "--getopenfilename", "/start", "*.sofa|SOFA files (*.sofa)", "*|All files"}},
        {"kdialog for a folder",
         {"kdialog"},
         nullptr,
         Target::kDataFolder,
         "kdialog",
         {"--getexistingdirectory", "/start"}},
        {"kdialog asked for", {"zenity", "kdialog"}, "kdialog", Target::kSofaFile, "kdialog", {}},
        {"none asked for", {"zenity", "kdialog"}, "none", Target::kSofaFile, nullptr, {}},
        {"the portal asked for, no bus", {"zenity", "kdialog"}, "portal", Target::kSofaFile, nullptr, {}},
        {"neither on PATH", {}, nullptr, Target::kSofaFile, nullptr, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder programs;
        EnvScope env;
        UseDialogEnvironment(env, programs.Path(), c.backend);
        for (const char* program : c.programs)
            WriteStandInDialog(programs.Path(), program, PrintsPath(std::string("/sets/") + program + "/my set.sofa"));

        FileChooser chooser;
        // Open succeeds even when no dialog can be shown; that result arrives later as kNoChooser,
        // the same way as a choice.
        ASSERT_TRUE(chooser.Open(c.target, "Pick", "/start"));
        EXPECT_TRUE(chooser.IsOpen());
        EXPECT_FALSE(chooser.Open(c.target, "Pick", "/start")) << "one dialog at a time";
        const auto outcome = WaitForOutcome(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(chooser.IsOpen());
        if (!c.answer)
        {
            EXPECT_EQ(outcome->kind, Kind::kNoChooser);
            for (const char* program : c.programs)
                EXPECT_FALSE(Exists(programs / (std::string(program) + ".args"))) << program << " was started";
            continue;
        }
        EXPECT_EQ(outcome->kind, Kind::kChosen);
        EXPECT_EQ(outcome->path, std::string("/sets/") + c.answer + "/my set.sofa");
        const std::vector<std::string> args = ReadLines(programs / (std::string(c.answer) + ".args"));
        for (const char* argument : c.arguments)
            EXPECT_TRUE(Holds(args, argument)) << "no argument " << argument;
        // Only zenity asks for a folder with --directory; kdialog gets --getexistingdirectory
        // instead, and a request for a file must not carry it.
        EXPECT_EQ(Holds(args, "--directory"), c.target == Target::kDataFolder && std::string(c.answer) == "zenity");
    }
}

// A path counts only if the program exits with 0 and the path is absolute: /a.sofa with exit 5 and
// a.sofa with exit 0 both end as cancelled, like an empty answer.
TEST(FileChooser, ADialogClosedWithoutAChoiceIsCancelled)
{
    const struct
    {
        const char* name;
        const char* body;
    } cases[] = {
        {"cancel button", "exit 1\n"},
        {"chosen but failed", "printf '/a.sofa\\n'\nexit 5\n"},
        {"nothing printed", "exit 0\n"},
        {"not a path", "printf 'a.sofa\\n'\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder programs;
        EnvScope env;
        UseDialogEnvironment(env, programs.Path());
        WriteStandInDialog(programs.Path(), "zenity", c.body);
        // Would answer with a path if the chooser went on to a second program after zenity.
        WriteStandInDialog(programs.Path(), "kdialog", PrintsPath("/not/asked.sofa"));
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open(Target::kSofaFile, "Pick", ""));
        const auto outcome = WaitForOutcome(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, Kind::kCancelled);
        EXPECT_FALSE(Exists(programs / "kdialog.args")) << "a dialog that was shown is not followed by another";
        // The next dialog may open.
        EXPECT_TRUE(chooser.Open(Target::kSofaFile, "Pick", ""));
    }
}

TEST(FileChooser, AChooserDestroyedWithItsDialogOpenStopsTheDialog)
{
    ScratchFolder programs;
    EnvScope env;
    UseDialogEnvironment(env, programs.Path());
    WriteStandInDialog(programs.Path(), "zenity", StaysOpen(programs.Path(), "zenity"));
    // Kept outside the block because it is needed after the chooser is destroyed.
    std::string pid;
    {
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open(Target::kSofaFile, "Pick", ""));
        ASSERT_TRUE(WaitUntil([&] { return Exists(programs / "zenity.pid"); }));
        EXPECT_FALSE(chooser.TakeOutcome()) << "the dialog is still open";
        pid = ReadLines(programs / "zenity.pid").at(0);
    }
    // Stopped and reaped by the time the chooser is gone.
    EXPECT_EQ(kill(std::stoi(pid), 0), -1);
    // Signal 0 only asks whether the process exists. A child that has ended but was not reaped
    // still exists, so ESRCH shows that both happened.
    EXPECT_EQ(errno, ESRCH);
}
}  // namespace
