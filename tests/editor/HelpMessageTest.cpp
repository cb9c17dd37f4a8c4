// The help button when no program can open the manual: the window-less
// editor with the desktop's opener (OpenDocumentWithDesktop), under a PATH
// that holds setsid but no xdg-open, shows why over the editor for a few
// seconds of the editor's clock, then the editor looks as it did.
#include "editor/IHelpButtonControl.h"
#include "editor/OpenDocument.h"
#include "editor/draw/KitBitmap.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A folder of its own for PATH, removed with its contents.
class PathFolder
{
public:
    PathFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "cirrane-help-XXXXXX").string();
        mPath = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~PathFolder()
    {
        std::error_code ec;
        fs::remove_all(mPath, ec);
    }
    PathFolder(const PathFolder&) = delete;
    PathFolder& operator=(const PathFolder&) = delete;
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// PATH as given for its lifetime.
class PathScope
{
public:
    explicit PathScope(const std::string& path) : mOld(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        setenv("PATH", path.c_str(), 1);
    }
    ~PathScope() { setenv("PATH", mOld.c_str(), 1); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    std::string mOld;
};

// The system's setsid, found on the test's own PATH; empty when there is none.
std::string SystemSetsid()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= folders.size();)
    {
        const size_t to = std::min(folders.find(':', from), folders.size());
        const fs::path candidate = fs::path(folders.substr(from, to - from)) / "setsid";
        if (to > from && fs::is_regular_file(candidate))
            return candidate.string();
        from = to + 1;
    }
    return {};
}

std::vector<uint32_t> Pixels(const KitBitmap& bitmap)
{
    const uint32_t* p = bitmap.Pixels();
    return {p, p + static_cast<size_t>(bitmap.RowSpan()) * bitmap.Height()};
}

// Pixels that differ, counted inside and outside rect.
struct Differences
{
    long inside = 0;
    long outside = 0;
};

Differences Compare(const KitBitmap& now, const std::vector<uint32_t>& before, const IRECT& rect)
{
    Differences d;
    const uint32_t* p = now.Pixels();
    for (int y = 0; y < now.Height(); ++y)
        for (int x = 0; x < now.Width(); ++x)
        {
            const size_t i = static_cast<size_t>(y) * now.RowSpan() + x;
            if (p[i] != before[i])
                ++(x >= rect.L && x < rect.R && y >= rect.T && y < rect.B ? d.inside : d.outside);
        }
    return d;
}

class HelpMessageTest : public AttachedEditorTest
{
protected:
    void SetUp() override
    {
        AttachedEditorTest::SetUp();
        mGraphics->SetDocumentOpener(OpenDocumentWithDesktop);
        for (int i = 0; i < mGraphics->ControlCount() && mHelp == nullptr; ++i)
            mHelp = dynamic_cast<IHelpButtonControl*>(Control(i));
        ASSERT_NE(mHelp, nullptr);
        mMessage = mHelp->FailureMessage();
        ASSERT_NE(mMessage, nullptr);
        ASSERT_FALSE(mFolder.Path().empty());
        const std::string setsid = SystemSetsid();
        ASSERT_FALSE(setsid.empty()) << "setsid (util-linux) starts the opener";
        fs::create_symlink(setsid, fs::path(mFolder.Path()) / "setsid");
    }

    void PressHelp()
    {
        const IRECT& r = mHelp->Rect();
        mGraphics->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, LeftKeys());
        mGraphics->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, LeftKeys());
    }

    // Draws what the editor has marked, as a window layer's idle tick does.
    void Tick()
    {
        IRECT area;
        if (mGraphics->CollectDirtyArea(area))
            mGraphics->Redraw(area);
    }

    FakeClockScope mClock{0};
    PathFolder mFolder;
    IHelpButtonControl* mHelp = nullptr;
    IHelpMessageControl* mMessage = nullptr;
};

TEST_F(HelpMessageTest, WithoutAnOpenerTheEditorSaysWhyForAWhile)
{
    EXPECT_EQ(mMessage->String(), kNoManualOpenerMessage);
    const IRECT box = mMessage->Rect();
    EXPECT_TRUE(box.L >= 0 && box.T >= 0 && box.R <= mGraphics->Width() && box.B <= mGraphics->Height());
    EXPECT_FALSE(mMessage->Visible());
    const std::vector<uint32_t> before = Pixels(*mGraphics->RedrawAll());

    {
        PathScope path(mFolder.Path());
        PressHelp();
    }
    ASSERT_EQ(mGraphics->OpenedDocuments().size(), 1u);
    EXPECT_EQ(mGraphics->OpenedDocuments()[0], mHelp->ManualPath());
    EXPECT_TRUE(mMessage->Visible());
    Tick();
    const Differences shown = Compare(*mGraphics->Screen(), before, box);
    EXPECT_GT(shown.inside, box.W() * box.H() / 2) << "the box and its text are drawn";
    EXPECT_EQ(shown.outside, 0);

    mClock.Set(IHelpMessageControl::kShownMs - 1);
    EXPECT_TRUE(mMessage->Visible());
    mClock.Set(IHelpMessageControl::kShownMs);
    EXPECT_FALSE(mMessage->Visible());
    EXPECT_TRUE(mMessage->NeedsRedraw());
    // A moment when the logo shows the frame it showed before.
    mClock.Set(8000);
    Tick();
    const Differences gone = Compare(*mGraphics->Screen(), before, box);
    EXPECT_EQ(gone.inside + gone.outside, 0) << "the editor is as it was";
    EXPECT_FALSE(mMessage->NeedsRedraw());
}

// A stand-in opener that leaves a mark: the button hands it the manual and
// shows nothing.
TEST_F(HelpMessageTest, StaysHiddenWhenTheOpenerStarts)
{
    const fs::path opener = fs::path(mFolder.Path()) / "xdg-open";
    const fs::path ran = fs::path(mFolder.Path()) / "ran";
    std::ofstream(opener) << "#!/bin/sh\n: > '" << ran.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    mGraphics->RedrawAll();
    {
        PathScope path(mFolder.Path());
        PressHelp();
    }
    EXPECT_EQ(mGraphics->OpenedDocuments().size(), 1u);
    EXPECT_FALSE(mMessage->Visible());
    EXPECT_FALSE(mMessage->NeedsRedraw());
    // The opener runs on its own; only its arrival matters, so the wait is generous.
    for (int i = 0; i < 1200 && !fs::exists(ran); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(ran));
}
}  // namespace
