// The editor's two toggles, Quality and Diffuse EQ, on the complete editor:
// clicks step their parameters in gestures the face records, and the host's
// changes show in their fields.
#include "description/CirraneDescription.h"
#include "editor/IPopupMenu.h"
#include "editor/IToggleCaptionControl.h"
#include "editor/draw/KitBitmap.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Control indices of the Cirrane editor, the parameters they show and their
// texts for the values 0 and 1.
const struct
{
    int control;
    int param;
    const char* texts[2];
} kToggles[] = {{25, CirraneParam::kQuality, {"Classic", "High"}}, {26, CirraneParam::kDiffuseEq, {"Off", "On"}}};

// The edits the face records for one complete step; parameter 4 gives "begin 4", "send 4", "end
// 4".
std::vector<std::string> Gesture(int param)
{
    const std::string p = std::to_string(param);
    return {"begin " + p, "send " + p, "end " + p};
}

// What the editor shows over rect, row by row.
std::vector<uint32_t> Pixels(IGraphicsOffscreen& graphics, const IRECT& rect)
{
    const KitMemBitmap* screen = graphics.Screen();
    std::vector<uint32_t> pixels;
    // The right and bottom edges are excluded. Rows lie RowSpan pixels apart, which need not equal
    // the visible width.
    for (int y = rect.T; y < rect.B; ++y)
        for (int x = rect.L; x < rect.R; ++x)
            pixels.push_back(screen->Pixels()[y * screen->RowSpan() + x]);
    return pixels;
}

class ToggleCaptionTest : public AttachedEditorTest
{
protected:
    // Unchecked cast: valid just for the indices in kToggles.
    IToggleCaptionControl* Toggle(int control) { return static_cast<IToggleCaptionControl*>(Control(control)); }
    void Click(int x, int y, const IMouseKeys& keys)
    {
        mGraphics->OnMouseDown(x, y, keys);
        mGraphics->OnMouseUp(x, y, keys);
    }
    // The value field's middle, and the label's.
    static void FieldCentre(const IToggleCaptionControl* t, int& x, int& y)
    {
        x = (t->FieldRect().L + t->FieldRect().R) / 2;
        y = (t->FieldRect().T + t->FieldRect().B) / 2;
    }
    static void LabelCentre(const IToggleCaptionControl* t, int& x, int& y)
    {
        x = (t->Rect().L + t->Rect().R) / 2;
        // The label fills the space from the control's top to the field's top, so its middle is
        // half way between them.
        y = (t->Rect().T + t->FieldRect().T) / 2;
    }
    double Plain(int p) { return mPlug.ParamAt(p)->Value(); }
};

TEST_F(ToggleCaptionTest, AClickStepsToTheOtherValueInAGestureOfItsOwn)
{
    for (const auto& t : kToggles)
    {
        IToggleCaptionControl* toggle = Toggle(t.control);
        ASSERT_EQ(toggle->ParamIdx(), t.param);
        // Both toggles start at value 1, so the first click leads to 0 and the second back to 1.
        EXPECT_EQ(toggle->CaptionText(), t.texts[1]) << "the default";
        int x, y;
        FieldCentre(toggle, x, y);
        // The whole list is compared, so it has to be empty before each click.
        mPlug.mEdits.clear();
        Click(x, y, LeftKeys());
        EXPECT_EQ(Plain(t.param), 0.0);
        EXPECT_EQ(toggle->CaptionText(), t.texts[0]);
        EXPECT_EQ(mPlug.mEdits, Gesture(t.param));
        // The label takes the click as the field does.
        LabelCentre(toggle, x, y);
        mPlug.mEdits.clear();
        Click(x, y, LeftKeys());
        EXPECT_EQ(Plain(t.param), 1.0);
        EXPECT_EQ(toggle->CaptionText(), t.texts[1]);
        EXPECT_EQ(mPlug.mEdits, Gesture(t.param));
    }
}

TEST_F(ToggleCaptionTest, ADoubleClickIsTwoStepsEachInAGesture)
{
    const auto& t = kToggles[0];
    int x, y;
    FieldCentre(Toggle(t.control), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    mGraphics->OnMouseUp(x, y, LeftKeys());
    // The second press of a double click arrives as OnMouseDblClick in place of OnMouseDown, and
    // it must step as well: 1 to 0 and back to 1.
    mGraphics->OnMouseDblClick(x, y, LeftKeys());
    mGraphics->OnMouseUp(x, y, LeftKeys());
    EXPECT_EQ(Plain(t.param), 1.0);
    std::vector<std::string> twice = Gesture(t.param);
    // A separate copy, because a vector must not be given its own range to insert.
    const std::vector<std::string> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(mPlug.mEdits, twice);
}

TEST_F(ToggleCaptionTest, RightClickOffersTheNamedValuesAndOptionClickRestoresTheDefault)
{
    for (const auto& t : kToggles)
    {
        IToggleCaptionControl* toggle = Toggle(t.control);
        int x, y;
        FieldCentre(toggle, x, y);
        IMouseKeys right;
        right.R = true;
        // The answer is set before the click, because the menu is opened and answered while the
        // click is handled.
        mGraphics->SetPopupChoice(0);
        mPlug.mEdits.clear();
        Click(x, y, right);
        ASSERT_FALSE(mGraphics->PopupRequests().empty());
        const auto& popup = mGraphics->PopupRequests().back();
        EXPECT_EQ(popup.items, std::vector<std::string>(t.texts, t.texts + 2));
        // The check mark is on the second item, as the value is still 1 when the menu opens.
        EXPECT_EQ(popup.flags, std::vector<int>({0, IPopupMenuItem::kChecked}));
        EXPECT_EQ(Plain(t.param), 0.0);
        EXPECT_EQ(mPlug.mEdits, Gesture(t.param));

        IMouseKeys option = LeftKeys();
        option.A = true;
        Click(x, y, option);
        EXPECT_EQ(Plain(t.param), 1.0) << "the value the editor first showed";
        // None of these clicks may open a text entry.
        EXPECT_TRUE(mGraphics->TextEntryRequests().empty());
    }
}

// A host's change is drawn in the next redraw, as an editor opened on that value draws it.
TEST_F(ToggleCaptionTest, AHostChangeRedrawsTheField)
{
    FakeClockScope clock(1000);  // the logo stands still
    for (const auto& t : kToggles)
    {
        IToggleCaptionControl* toggle = Toggle(t.control);
        // Brings the screen up to date, so that the pixels read next belong to the old value.
        mGraphics->RedrawAll();
        const std::vector<uint32_t> before = Pixels(*mGraphics, toggle->FieldRect());
        SetPlain(t.param, 0.0);
        EXPECT_EQ(toggle->CaptionText(), t.texts[0]);
        IRECT area;
        ASSERT_TRUE(mGraphics->CollectDirtyArea(area));
        // The union equals area only if area already contains the toggle's whole rectangle.
        EXPECT_EQ(area.Union(toggle->Rect()), area);
        mGraphics->Redraw(area);
        const std::vector<uint32_t> after = Pixels(*mGraphics, toggle->FieldRect());
        EXPECT_NE(after, before);

        EditorTestPlug other;
        // Set before the editor is built, so that the second editor starts out on this value and
        // is not redrawn through a change.
        other.SetFromOutside(t.param, 0.0);
        auto editor = BuildOffscreenCirraneEditor(other, SourceResourceFolder());
        IGraphicsOffscreen* graphics = editor.get();
        other.AttachEditor(std::move(editor));
        graphics->RedrawAll();
        // Both editors have the same layout, so one rectangle serves for both.
        EXPECT_EQ(Pixels(*graphics, toggle->FieldRect()), after) << t.texts[0];
        // Back to the default, so the next toggle starts from the same state.
        SetPlain(t.param, 1.0);
    }
}
}  // namespace
