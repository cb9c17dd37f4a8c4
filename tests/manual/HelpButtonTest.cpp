#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/IGraphics.h"
#include "editor/IHelpButtonControl.h"
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/OpenDocument.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "tests/engine/hrtf/HrtfFixture.h"

namespace fs = std::filesystem;

// The help button of the plug-in loaded from the built bundle, pressed on the
// window-less editor, with a stand-in for the desktop's opener first on PATH.
namespace
{
constexpr int kHelpButton = 10;  // in the editor's control list

// Writes its arguments, one per line, to "args" in its folder (renamed into
// place when complete), then waits until "release" appears there, as a viewer
// stays open, for at most a minute.
void WriteStandInOpener(const fs::path& folder)
{
    const fs::path script = folder / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "dir='"
                          << folder.string()
                          << "'\n"
                             "printf '%s\\n' \"$#\" \"$@\" > \"$dir/args.part\"\n"
                             "mv \"$dir/args.part\" \"$dir/args\"\n"
                             "i=0\n"
                             "while [ ! -e \"$dir/release\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
                             "touch \"$dir/ended\"\n";
    fs::permissions(script, fs::perms::owner_all);
}

bool WaitFor(const fs::path& file)
{
    // Generous: the opener runs on its own; only its arrival matters, not its speed.
    for (int i = 0; i < 1200 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(file);
}

std::vector<std::string> ReadLines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class PathScope
{
public:
    explicit PathScope(const std::string& first) : mOld(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", (first + ":" + mOld).c_str(), 1);
    }
    ~PathScope() { setenv("PATH", mOld.c_str(), 1); }

private:
    std::string mOld;
};
}

TEST(HelpButton, HandsTheBundlesManualToTheDesktopOpener)
{
    TempFolder standIn;
    WriteStandInOpener(standIn.Path());
    PathScope path(standIn.Path());

    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_LV2_BUNDLE;
    platform.makeEditor = MakeOffscreenCirraneEditor;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    auto* editor = dynamic_cast<IGraphicsOffscreen*>(plug->Editor());
    ASSERT_NE(editor, nullptr);
    editor->SetDocumentOpener(OpenDocumentWithDesktop);

    auto* help = dynamic_cast<IHelpButtonControl*>(editor->ControlAt(kHelpButton));
    ASSERT_NE(help, nullptr);
    const IRECT& r = help->Rect();
    editor->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseKeys{true, false, false, false, false});
    editor->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, IMouseKeys{true, false, false, false, false});
    // The press has returned while the stand-in still "shows" the manual.
    EXPECT_FALSE(fs::exists(fs::path(standIn.Path()) / "ended"));

    ASSERT_TRUE(WaitFor(fs::path(standIn.Path()) / "args"));
    const std::string manual = std::string(CIRRANE_LV2_BUNDLE) + "/resources/OV-Cirrane_manual-EN.pdf";
    EXPECT_EQ(ReadLines(fs::path(standIn.Path()) / "args"), (std::vector<std::string>{"1", manual}));
    EXPECT_EQ(help->ManualPath(), manual);
    EXPECT_TRUE(fs::is_regular_file(manual));
    // Shipped files are found by base name, whatever folder their name gives.
    std::string found;
    editor->ResourcePathOf(found, "manual/OV-Cirrane_manual-EN.pdf");
    EXPECT_EQ(fs::weakly_canonical(found), fs::weakly_canonical(manual));

    std::ofstream(fs::path(standIn.Path()) / "release").put('\n');
    EXPECT_TRUE(WaitFor(fs::path(standIn.Path()) / "ended"));
}

TEST(HelpButton, AnOpenerThatCannotStartIsReported)
{
    TempFolder empty;
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", empty.Path().c_str(), 1);  // neither setsid nor xdg-open
    const bool opened = OpenDocumentWithDesktop("/tmp/anything.pdf");
    setenv("PATH", old.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(OpenDocumentWithDesktop(""));
}
