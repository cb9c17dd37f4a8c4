// The line that names the HRTF set, in the whole editor on the window-less
// layer, over a parameter table that plays the plug-in's file choice; its
// dialogs are stand-in programs on PATH, with no session bus.
#include "editor/FileChooser.h"
#include "editor/IBitmapControl.h"
#include "editor/IChosenFileControl.h"
#include "editor/IPopupMenu.h"
#include "editor/draw/KitBitmap.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "tests/editor/ChooserTestSupport.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr char kShippedName[] = "MIT KEMAR (shipped)";

// A name alone stands for the shipped set, a path for a file the user chose. A message is a
// warning and can come with either name: a file that was not found keeps the shipped name beside
// its own path.
FileChoice Choice(const std::string& name, const std::string& path = "", const std::string& message = "",
                  bool loading = false)
{
    FileChoice choice;
    choice.name = name;
    choice.path = path;
    choice.message = message;
    choice.loading = loading;
    return choice;
}

IChosenFileControl* FindLine(IGraphics& graphics)
{
    for (int i = 0; i < graphics.ControlCount(); ++i)
        if (auto* line = dynamic_cast<IChosenFileControl*>(graphics.ControlAt(i)))
            return line;
    return nullptr;
}

// The pixels of bitmap inside rect, row by row.
std::vector<uint32_t> PixelsIn(const KitBitmap& bitmap, const IRECT& rect)
{
    std::vector<uint32_t> pixels;
    // R and B are outside the rectangle, and the result has no gaps between rows even where
    // RowSpan is wider. For IRECT(0, 0, 454, 448), pixel x,y is therefore at y * 454 + x.
    for (int y = rect.T; y < rect.B; ++y)
        for (int x = rect.L; x < rect.R; ++x)
            pixels.push_back(bitmap.Pixels()[static_cast<size_t>(y) * bitmap.RowSpan() + x]);
    return pixels;
}

// Pixels whose three channels are all below 64: the warning's dark box.
int DarkPixels(const std::vector<uint32_t>& pixels)
{
    return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) {
        return ((p >> 16) & 255) < 64 && ((p >> 8) & 255) < 64 && (p & 255) < 64;
    }));
}

// Each test starts with an attached, fully drawn editor whose face takes no files until
// SetFileChoice is called. Changes reach the screen through Tick, so a test ticks before it reads
// pixels.
class ChosenFileLineTest : public AttachedEditorTest
{
protected:
    void SetUp() override
    {
        AttachedEditorTest::SetUp();
        mLine = FindLine(*mGraphics);
        ASSERT_NE(mLine, nullptr);
        mGraphics->RedrawAll();
    }

    // Polls and draws what the editor has marked, as a window layer's redraw timer does.
    void Tick()
    {
        IRECT area;
        if (mGraphics->CollectDirtyArea(area))
            mGraphics->Redraw(area);
    }

    // What was last drawn, not what is pending: without a Tick after a change this still gives the
    // old pixels.
    std::vector<uint32_t> Band() { return PixelsIn(*mGraphics->Screen(), mLine->Rect()); }
    std::vector<uint32_t> BackgroundBand()
    {
        // Control 0 is the background, whose bitmap has the editor's own coordinates, so the
        // line's rectangle can be used on it unshifted.
        auto* background = static_cast<IBitmapControl*>(Control(0));
        return PixelsIn(*background->Strip().mBitmap, mLine->Rect());
    }

    void Click(int x, int y)
    {
        mGraphics->OnMouseDown(x, y, LeftKeys());
        mGraphics->OnMouseUp(x, y, LeftKeys());
    }
    void ClickLine()
    {
        // HitRect follows the drawn text, while Rect is all the room the line has. A failed
        // assertion here leaves this helper but not the test that called it.
        const IRECT& r = mLine->HitRect();
        ASSERT_FALSE(r.Empty());
        Click((r.L + r.R) / 2, (r.T + r.B) / 2);
    }

    // Ticks until the face was handed a path, or a minute has passed.
    bool WaitForChosenPath()
    {
        return WaitUntil([this] {
            Tick();
            return !mPlug.ChosenPaths().empty();
        });
    }

    FakeClockScope mClock{1000};
    IChosenFileControl* mLine = nullptr;
};

// The fixture makes no file choice, so the line has to be invisible to the mouse too: the middle
// of its rectangle belongs to control 0, the background, and a click there opens no menu.
TEST_F(ChosenFileLineTest, WhileTheFaceTakesNoFilesNothingIsDrawnOrClicked)
{
    ASSERT_FALSE(mPlug.TakesFiles());
    EXPECT_TRUE(mLine->Line().empty());
    EXPECT_EQ(Band(), BackgroundBand());
    const IRECT& r = mLine->Rect();
    EXPECT_EQ(mGraphics->ControlIndexAt((r.L + r.R) / 2, (r.T + r.B) / 2), 0);
    Click((r.L + r.R) / 2, (r.T + r.B) / 2);
    EXPECT_TRUE(mGraphics->PopupRequests().empty());
    EXPECT_FALSE(mLine->NeedsRedraw());
}

// A message takes the place of everything else, then loading hides the name, and a file without a
// name shows the last part of its path: /sets/other.sofa gives other.sofa.
TEST_F(ChosenFileLineTest, ShowsTheSetInUseAndRedrawsOnlyWhenTheChoiceChanges)
{
    const struct
    {
        const char* name;
        FileChoice choice;
        std::string line;
        bool warning;
    } cases[] = {
        {"shipped", Choice(kShippedName), "HRTF: MIT KEMAR (shipped)", false},
        {"a file's own name", Choice("My Head", "/sets/my head.sofa"), "HRTF: My Head", false},
        {"a file without a name", Choice("", "/sets/other.sofa"), "HRTF: other.sofa", false},
        {"loading", Choice("My Head", "/sets/my head.sofa", "", true), "HRTF: loading\xe2\x80\xa6", false},
        {"not found", Choice(kShippedName, "/sets/me.sofa", "HRTF file not found: me.sofa"),
         "HRTF file not found: me.sofa", true},
        {"refused", Choice("My Head", "/sets/my head.sofa", "bad.sofa: not a SimpleFreeFieldHRIR file"),
         "bad.sofa: not a SimpleFreeFieldHRIR file", true},
    };
    // Starts as the bare background, so the first case must draw something, and each later one
    // must differ from the case before it.
    std::vector<uint32_t> previous = BackgroundBand();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mPlug.SetFileChoice(c.choice);
        // Asked before Tick, because drawing clears the request.
        EXPECT_TRUE(mLine->NeedsRedraw());
        Tick();
        EXPECT_EQ(mLine->Line(), c.line);
        EXPECT_EQ(mLine->DrawnText(), c.line);
        EXPECT_EQ(mLine->ShowsWarning(), c.warning);
        const std::vector<uint32_t> band = Band();
        EXPECT_NE(band, previous);
        EXPECT_NE(band, BackgroundBand());
        // More than 100 dark pixels count as the warning's box, so the few that plain text may
        // have do not.
        EXPECT_EQ(DarkPixels(band) > 100, c.warning);
        previous = band;
        EXPECT_FALSE(mLine->NeedsRedraw()) << "drawn once";
        // A new serial with the same line to show draws nothing new.
        mPlug.SetFileChoice(c.choice);
        EXPECT_FALSE(mLine->NeedsRedraw());
        // The line takes clicks where it is drawn.
        const IRECT& hit = mLine->HitRect();
        // The line's own index among the controls, where the test above gets 0.
        EXPECT_EQ(mGraphics->ControlIndexAt((hit.L + hit.R) / 2, (hit.T + hit.B) / 2), 24);
    }
}

// Both looks of the line are tried, plain and warning, as each draws its text in its own way but
// must keep to the same rectangle.
TEST_F(ChosenFileLineTest, ALongLineIsEllipsisedWithinTheEditor)
{
    const std::string longName(300, 'n');
    const std::string longMessage = "HRTF file not found: " + std::string(300, 'm') + ".sofa";
    for (const FileChoice& choice : {Choice(longName), Choice(kShippedName, "/m.sofa", longMessage)})
    {
        // Draws what is still pending first, so that the two pictures differ by this choice alone.
        Tick();
        const std::vector<uint32_t> before = PixelsIn(*mGraphics->Screen(), IRECT(0, 0, 454, 448));
        mPlug.SetFileChoice(choice);
        Tick();
        const std::string& drawn = mLine->DrawnText();
        // Also keeps the size() - 3 below from wrapping around on a short text.
        ASSERT_GT(drawn.size(), 10u);
        // The ellipsis is one character but three bytes in UTF-8. The first ten bytes must survive
        // the cut: "HRTF: nnnn" for the name, "HRTF file " for the message.
        EXPECT_EQ(drawn.substr(drawn.size() - 3), "\xe2\x80\xa6");
        EXPECT_EQ(drawn.substr(0, 10), mLine->Line().substr(0, 10));
        const IRECT& r = mLine->Rect();
        EXPECT_TRUE(mLine->HitRect().L >= r.L && mLine->HitRect().R <= r.R);
        EXPECT_GT(mLine->HitRect().W(), r.W() * 9 / 10) << "it uses the width";
        // Nothing is drawn outside the line's rectangle.
        const std::vector<uint32_t> after = PixelsIn(*mGraphics->Screen(), IRECT(0, 0, 454, 448));
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 454; ++x)
                if (!r.Contains(x, y) &&
                    before[static_cast<size_t>(y) * 454 + x] != after[static_cast<size_t>(y) * 454 + x])
                    FAIL() << "pixel " << x << "," << y << " changed";
    }
}

// Each case has its own plug-in and editor, so its list of chosen paths starts empty. They are
// declared after the folder and the environment and so go first, while the script and PATH are
// still in place.
TEST_F(ChosenFileLineTest, AClickHandsTheDialogsPathToTheFace)
{
    const struct
    {
        const char* name;
        int item;
        bool folder;
        const char* path;
    } cases[] = {
        {"a SOFA file", IChosenFileControl::kChooseSofaFile, false, "/sets/my head.sofa"},
        {"a data folder", IChosenFileControl::kChooseDataFolder, true, "/sets/my head"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder programs;
        EnvScope env;
        UseDialogEnvironment(env, programs.Path());
        WriteStandInDialog(programs.Path(), "zenity", PrintsPath(c.path));
        EditorTestPlug plug;
        plug.SetFileChoice(Choice(kShippedName));
        auto editor = BuildOffscreenCirraneEditor(plug, SourceResourceFolder());
        // Taken before the move below hands the editor to plug. It stays valid as long as plug
        // keeps that editor.
        IGraphicsOffscreen* graphics = editor.get();
        plug.AttachEditor(std::move(editor));
        graphics->RedrawAll();
        IChosenFileControl* line = FindLine(*graphics);
        ASSERT_NE(line, nullptr);

        // Set before the press, as the menu is answered from it during the click.
        graphics->SetPopupChoice(c.item);
        const IRECT& r = line->HitRect();
        graphics->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, LeftKeys());
        graphics->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, LeftKeys());
        ASSERT_EQ(graphics->PopupRequests().size(), 1u);
        const auto& menu = graphics->PopupRequests()[0];
        EXPECT_EQ(menu.items, (std::vector<std::string>{"Choose a SOFA file\xe2\x80\xa6",
                                                        "Choose a data folder\xe2\x80\xa6", "Use the shipped set"}));
        // The choice has no path, so the shipped set is the one in use and has the check mark.
        EXPECT_EQ(menu.flags[IChosenFileControl::kUseShippedSet], IPopupMenuItem::kChecked);
        // The press has returned; the dialog's answer comes to the redraw timer.
        ASSERT_TRUE(WaitUntil([&] {
            IRECT area;
            if (graphics->CollectDirtyArea(area))
                graphics->Redraw(area);
            return !plug.ChosenPaths().empty();
        }));
        EXPECT_EQ(plug.ChosenPaths(), std::vector<std::string>{c.path});
        // The script renames its argument file into place before it prints the path, so the file
        // is complete once the path has arrived.
        const std::vector<std::string> args = ReadLines(programs / "zenity.args");
        EXPECT_EQ(std::count(args.begin(), args.end(), "--directory"), c.folder ? 1 : 0);
        EXPECT_FALSE(line->ChooserOpen());
    }
}

// Four clicks in a row: a dialog that is cancelled, a menu left without a choice, the shipped set,
// and the shipped set again. Of these the third alone hands over a path.
TEST_F(ChosenFileLineTest, TheMenuTakesTheShippedSetBackAndACancelledDialogChangesNothing)
{
    ScratchFolder programs;
    EnvScope env;
    UseDialogEnvironment(env, programs.Path());
    // No output and a status other than 0, as when the user cancels.
    WriteStandInDialog(programs.Path(), "zenity", "exit 1\n");
    mPlug.SetFileChoice(Choice("My Head", "/sets/my head.sofa"));
    Tick();

    mGraphics->SetPopupChoice(IChosenFileControl::kChooseSofaFile);
    ClickLine();
    // Tick has to be part of the wait: the line learns that its dialog has ended when it is
    // polled.
    ASSERT_TRUE(WaitUntil([this] {
        Tick();
        return !mLine->ChooserOpen();
    }));
    EXPECT_TRUE(mPlug.ChosenPaths().empty());
    EXPECT_EQ(mLine->Line(), "HRTF: My Head");

    // No menu choice, then the shipped set.
    mGraphics->SetPopupChoice(-1);
    ClickLine();
    EXPECT_FALSE(mLine->ChooserOpen());
    mGraphics->SetPopupChoice(IChosenFileControl::kUseShippedSet);
    ClickLine();
    // The menu left without a choice counts as a request too, so the third is at index 2. Its
    // shipped item is unchecked because a file is in use.
    ASSERT_EQ(mGraphics->PopupRequests().size(), 3u);
    EXPECT_EQ(mGraphics->PopupRequests()[2].flags[IChosenFileControl::kUseShippedSet], 0);
    // An empty path is how the face is told to go back to the shipped set.
    EXPECT_EQ(mPlug.ChosenPaths(), std::vector<std::string>{""});
    // The shipped set in use: chosen again, it changes nothing.
    mPlug.SetFileChoice(Choice(kShippedName));
    Tick();
    // The menu's answer is still kUseShippedSet from above. The list keeps its one entry.
    ClickLine();
    EXPECT_EQ(mPlug.ChosenPaths(), std::vector<std::string>{""});
}

// The folder on PATH stays empty and no session bus is named, so the chooser finds nothing to
// open.
TEST_F(ChosenFileLineTest, WithoutAnyDialogTheLineSaysSoForAWhile)
{
    ScratchFolder programs;
    EnvScope env;
    UseDialogEnvironment(env, programs.Path());
    mPlug.SetFileChoice(Choice(kShippedName));
    Tick();
    mGraphics->SetPopupChoice(IChosenFileControl::kChooseSofaFile);
    ClickLine();
    // This waits in real time while the fake clock stands still, so the message's full time is
    // still ahead when the wait ends.
    ASSERT_TRUE(WaitUntil([this] {
        Tick();
        return mLine->ShowsWarning();
    }));
    EXPECT_EQ(mLine->Line(), kNoFileChooserMessage);
    EXPECT_GT(DarkPixels(Band()), 100);
    EXPECT_TRUE(mPlug.ChosenPaths().empty());

    // Tests both sides of the limit: one millisecond before it the warning still shows, and
    // exactly at it the usual line is back.
    mClock.Advance(IChosenFileControl::kNoChooserShownMs - 1);
    Tick();
    EXPECT_TRUE(mLine->ShowsWarning());
    mClock.Advance(1);
    Tick();
    EXPECT_EQ(mLine->Line(), "HRTF: MIT KEMAR (shipped)");
    EXPECT_EQ(DarkPixels(Band()), 0);
}

TEST_F(ChosenFileLineTest, ClosingTheEditorWithItsDialogOpenStopsTheDialog)
{
    ScratchFolder programs;
    EnvScope env;
    UseDialogEnvironment(env, programs.Path());
    WriteStandInDialog(programs.Path(), "zenity", StaysOpen(programs.Path(), "zenity"));
    mPlug.SetFileChoice(Choice(kShippedName));
    Tick();
    mGraphics->SetPopupChoice(IChosenFileControl::kChooseSofaFile);
    ClickLine();
    // The process id file shows that the dialog is really running. Closing the editor before that
    // would test less.
    ASSERT_TRUE(WaitUntil([&] { return Exists(programs / "zenity.pid"); }));
    Tick();
    EXPECT_TRUE(mLine->ChooserOpen());
    // One dialog at a time: a click while it is open offers nothing.
    ClickLine();
    // The one request is that of the first click.
    EXPECT_EQ(mGraphics->PopupRequests().size(), 1u);

    const int pid = std::stoi(ReadLines(programs / "zenity.pid").at(0));
    // DeleteEditor destroys what both pointers refer to, so they are cleared first.
    mLine = nullptr;
    mGraphics = nullptr;
    mPlug.DeleteEditor();
    // Signal 0 sends nothing and asks whether the process exists. One that has ended but was not
    // waited for still counts as existing, so ESRCH means that DeleteEditor both stopped the
    // dialog and collected it before returning. That is why there is no WaitUntil here.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(mPlug.ChosenPaths().empty());
}
}  // namespace
