/*
 * Drives a window-less editor with mouse, key and text-entry calls and checks what arrives at the
 * parameters and at the host. Presses go through the graphics object, which may offer them to a
 * host container before a control sees them; the test plug logs the resulting edits as "begin",
 * "send" and "end" strings. Typed text takes a second path, either through a recorded text-entry
 * request or straight into ApplyEnteredText. The popup test builds its own one-parameter table and
 * graphics, because it needs a parameter that has display texts.
 */
#include "editor/CirraneEditor.h"
#include "editor/ICaptionControl.h"
#include "editor/IControl.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IHostViewContainer.h"
#include "editor/IKnobMultiControl.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "framework/EditorParamTable.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Control indices of the Cirrane editor.
constexpr int kAzimuthKnob = 11;
constexpr int kAzimuthCaption = 16;
constexpr int kGainCaption = 22;
constexpr int kHelpButton = 10;

// A host that records the parameter id and modifier bits of each press offered to it. With mAnswer
// at 0 the host has taken the press and the control does not see it; the tests set 1 to decline,
// which passes the press on to the control.
class HostContainer : public IHostViewContainer
{
public:
    int32_t HandleParameterMouseDown(const char* paramId, uint32_t modifiers) override
    {
        mIds.push_back(paramId);
        mModifiers.push_back(modifiers);
        return mAnswer;
    }
    int32_t mAnswer = 0;
    std::vector<std::string> mIds;
    std::vector<uint32_t> mModifiers;
};

class InputRoutingTest : public AttachedEditorTest
{
protected:
    // Integer midpoint of the control's rectangle, used as a press position that hits the control.
    static void Centre(const IControl* c, int& x, int& y)
    {
        x = (c->Rect().L + c->Rect().R) / 2;
        y = (c->Rect().T + c->Rect().B) / 2;
    }
    double Plain(int p) { return mPlug.ParamAt(p)->Value(); }
};

// The press alone sends no value: the single "send" comes from the drag. Screen y grows downward,
// so y - 10 is an upward move, which must raise Azimuth above its default of 0.
TEST_F(InputRoutingTest, PressDragReleaseIsBracketedByHostEdits)
{
    int x, y;
    Centre(Control(kAzimuthKnob), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    mGraphics->OnMouseDrag(x, y - 10, LeftKeys());
    mGraphics->OnMouseUp(x, y - 10, LeftKeys());
    const std::vector<std::string> expected = {"begin 0", "send 0", "end 0"};
    EXPECT_EQ(mPlug.mEdits, expected);
    EXPECT_GT(Plain(0), 0.0);
}

TEST_F(InputRoutingTest, CapturedKnobKeepsChangingWhenDraggedOutside)
{
    int x, y;
    Centre(Control(kAzimuthKnob), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    EXPECT_EQ(mGraphics->CaptureIndex(), kAzimuthKnob);
    double last = Control(kAzimuthKnob)->Value();
    // Each point lies above or to the right of the one before, and both directions raise the
    // value. The comparison is strict and last moves along, so a step that was lost, or a value
    // already stuck at its maximum, would fail.
    const int points[][2] = {{300, 60}, {300, 20}, {440, 0}, {440, -40}};
    for (const auto& p : points)
    {
        mGraphics->OnMouseDrag(p[0], p[1], LeftKeys());  // over the Elevation knob, then outside the editor
        EXPECT_GT(Control(kAzimuthKnob)->Value(), last);
        last = Control(kAzimuthKnob)->Value();
    }
    // The pointer passed over Elevation, yet that knob still agrees with its own parameter.
    EXPECT_DOUBLE_EQ(Control(12)->Value(), mPlug.ParamAt(1)->ToNormalized());
    // The release comes at y = -40, outside the editor, and must still free the capture and close
    // the one edit opened by the press.
    mGraphics->OnMouseUp(440, -40, LeftKeys());
    EXPECT_EQ(mGraphics->CaptureIndex(), -1);
    EXPECT_EQ(mPlug.mEdits.back(), "end 0");
    EXPECT_EQ(mPlug.mBegins, 1);
    EXPECT_EQ(mPlug.mEnds, 1);
}

TEST_F(InputRoutingTest, HostHandledClickStillEndsTheEdit)
{
    HostContainer host;
    mGraphics->SetHostViewContainer(&host);
    IMouseKeys keys = LeftKeys();
    keys.A = true;  // would restore the default if the control saw the press
    // A value away from the default of 0.5, so that a restore triggered by the A key would show. A
    // change from the host adds nothing to the edit log, which is why "end 0" is later its only
    // entry.
    mPlug.SetFromHost(0, 0.9);
    int x, y;
    Centre(Control(kAzimuthKnob), x, y);
    mGraphics->OnMouseDown(x, y, keys);
    mGraphics->OnMouseUp(x, y, keys);
    ASSERT_EQ(host.mIds.size(), 1u);
    // The host gets the id as text and counted from one: parameter 0 is reported as "1".
    EXPECT_EQ(host.mIds[0], "1");
    EXPECT_EQ(host.mModifiers[0], 4u);
    EXPECT_DOUBLE_EQ(Control(kAzimuthKnob)->Value(), 0.9);
    const std::vector<std::string> expected = {"end 0"};
    EXPECT_EQ(mPlug.mEdits, expected);

    // Declined by the host: the editor handles the press itself.
    host.mAnswer = 1;
    IMouseKeys all;
    all.L = all.R = all.S = all.C = all.A = true;
    mGraphics->OnMouseDown(x, y, all);
    mGraphics->OnMouseUp(x, y, all);
    EXPECT_EQ(host.mModifiers.back(), 1u + 2u + 4u + 8u + 16u);
    EXPECT_DOUBLE_EQ(Control(kAzimuthKnob)->Value(), 0.5);  // option-click: the default
    // One begin after two presses: the press the host took opened no edit, the declined one did.
    EXPECT_EQ(mPlug.mBegins, 1);
    // The graphics object belongs to the fixture and outlives the local host, so the pointer is
    // cleared before host goes out of scope.
    mGraphics->SetHostViewContainer(nullptr);
}

// The host would take a press offered to it here, as its answer is still 0. The empty id list
// shows it was not asked about the help button, which has no parameter.
TEST_F(InputRoutingTest, ControlsWithoutParameterAreNotOfferedToTheHost)
{
    HostContainer host;
    mGraphics->SetHostViewContainer(&host);
    int x, y;
    Centre(Control(kHelpButton), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    mGraphics->OnMouseUp(x, y, LeftKeys());
    EXPECT_TRUE(host.mIds.empty());
    mGraphics->SetHostViewContainer(nullptr);
}

TEST_F(InputRoutingTest, HelpButtonOpensTheManualAsOnePath)
{
    FakeClockScope clock(50000);
    int x, y;
    Centre(Control(kHelpButton), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    mGraphics->OnMouseUp(x, y, LeftKeys());
    ASSERT_EQ(mGraphics->OpenedDocuments().size(), 1u);
    const std::string path = mGraphics->OpenedDocuments()[0];
    EXPECT_EQ(path, static_cast<IHelpButtonControl*>(Control(kHelpButton))->ManualPath());
    EXPECT_NE(path.find("/OV-Cirrane_manual-EN.pdf"), std::string::npos);
    // A quick double click opens it once, a slow one twice.
    clock.Advance(100);
    mGraphics->OnMouseDblClick(x, y, LeftKeys());
    EXPECT_EQ(mGraphics->OpenedDocuments().size(), 1u);
    // Now 500 ms after the manual was opened, where the ignored double click came at 100 ms.
    clock.Advance(400);
    mGraphics->OnMouseDblClick(x, y, LeftKeys());
    EXPECT_EQ(mGraphics->OpenedDocuments().size(), 2u);
}

TEST_F(InputRoutingTest, KeysAreReportedUnhandled)
{
    EXPECT_FALSE(mGraphics->OnKeyDown(430, 200, 15, LeftKeys()));  // background
    int x, y;
    Centre(Control(kAzimuthKnob), x, y);
    EXPECT_FALSE(mGraphics->OnKeyDown(x, y, 1, LeftKeys()));
    EXPECT_FALSE(mGraphics->OnMouseOver(x, y, LeftKeys()));
}

TEST_F(InputRoutingTest, ClickOnCaptionOpensTextEntryWithThePlainValue)
{
    // SetFromHost takes a normalized value, so the plain -4.3 is converted first. The entry text
    // is then the bare number, without the unit that the caption shows.
    mPlug.SetFromHost(3, mPlug.ParamAt(3)->ToNormalized(-4.3));
    int x, y;
    Centre(Control(kGainCaption), x, y);
    mGraphics->OnMouseDown(x, y, LeftKeys());
    mGraphics->OnMouseUp(x, y, LeftKeys());
    ASSERT_EQ(mGraphics->TextEntryRequests().size(), 1u);
    const auto& request = mGraphics->TextEntryRequests()[0];
    EXPECT_EQ(request.control, Control(kGainCaption));
    EXPECT_EQ(request.param, mPlug.ParamAt(3));
    EXPECT_EQ(request.text, "-4.3");
    EXPECT_STREQ(request.style.mFont, "Tahoma");
    EXPECT_EQ(request.style.mEntryBackground, IColor(255, 0, 0, 0));
    // 90 x 16 centred on the caption.
    const IRECT& c = Control(kGainCaption)->Rect();
    const int cx = static_cast<int>((c.L + c.R) * 0.5f);
    const int cy = static_cast<int>((c.T + c.B) * 0.5f);
    EXPECT_EQ(request.rect, IRECT(cx - 45, cy - 8, cx + 45, cy + 8));
    // Plays the user confirming the entry, which applies the text and closes it. The tolerance
    // allows for rounding on the way through the normalized value.
    mGraphics->FinishTextEntry("6.5");
    EXPECT_NEAR(Plain(3), 6.5, 1e-9);
    EXPECT_FALSE(mGraphics->TextEntryOpen());
}

// Out-of-range numbers are clamped to -180 and 180, leading blanks are skipped and text after the
// number is ignored. An underflow such as 1e-999 counts as 0 and is accepted.
TEST_F(InputRoutingTest, TypedValues)
{
    IControl* caption = Control(kAzimuthCaption);
    IParam* azimuth = mPlug.ParamAt(0);
    const struct
    {
        const char* text;
        double plain;
    } cases[] = {{"-200", -180.0}, {"200", 180.0},  {"12.5", 12.5}, {"  -7.25xyz", -7.25},
                 {"+3e1", 30.0},   {"1e-999", 0.0}, {"-0", 0.0},    {".5", 0.5}};
    for (const auto& c : cases)
    {
        // Moves away from the default before each case, since the cases that expect 0 would
        // otherwise pass even if the text were ignored.
        mPlug.SetFromHost(0, 0.25);
        mGraphics->ApplyEnteredText(caption, azimuth, c.text);
        EXPECT_NEAR(Plain(0), c.plain, 1e-9) << '"' << c.text << '"';
    }
    mGraphics->ApplyEnteredText(caption, azimuth, "-200");
    EXPECT_DOUBLE_EQ(azimuth->ToNormalized(), 0.0);
}

// Covers spelled-out NaN and infinity, overflow, and text without a leading number; "e5" has an
// exponent but no digits before it. Besides keeping the value, a rejected text must not send the
// host an edit.
TEST_F(InputRoutingTest, TextThatIsNoFiniteNumberChangesNothing)
{
    IControl* caption = Control(kAzimuthCaption);
    mPlug.SetFromHost(0, 0.25);
    const size_t editsBefore = mPlug.mEdits.size();
    for (const char* text : {"nan", "NAN(1)", "inf", "-infinity", "1e999", "-1e999", "", "-", ".", "+", "abc", "e5"})
    {
        mGraphics->ApplyEnteredText(caption, mPlug.ParamAt(0), text);
        EXPECT_DOUBLE_EQ(mPlug.ParamAt(0)->ToNormalized(), 0.25) << text;
    }
    EXPECT_EQ(mPlug.mEdits.size(), editsBefore);
}

// Typing 3 stores -3, and the caption negates it again to show "3.0 dB". The control's own value
// stays the normalized form of the stored -3.
TEST_F(InputRoutingTest, NegatedDisplayTurnsTypedValuesAround)
{
    IParam* gain = mPlug.ParamAt(3);
    gain->SetNegateDisplay(true);
    mGraphics->ApplyEnteredText(Control(kGainCaption), gain, "3");
    EXPECT_DOUBLE_EQ(gain->Value(), -3.0);
    EXPECT_DOUBLE_EQ(Control(kGainCaption)->Value(), gain->ToNormalized(-3.0));
    EXPECT_EQ(static_cast<ICaptionControl*>(Control(kGainCaption))->CaptionText(), "3.0 dB");
}

TEST_F(InputRoutingTest, TypedNumbersIgnoreTheUsersLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that previous points to.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    // With a decimal comma in force, a locale-dependent parser would stop at the point and read
    // 12.
    mGraphics->ApplyEnteredText(Control(kAzimuthCaption), mPlug.ParamAt(0), "12.5");
    // The locale is process-wide, so it is restored before the check.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(Plain(0), 12.5);
}

// Each call leaves out exactly one argument. Azimuth staying at its default of 0 shows that the
// typed 5 was dropped.
TEST_F(InputRoutingTest, WithoutControlParameterOrRectangleNothingOpens)
{
    IRECT rect(0, 0, 10, 10);
    mGraphics->PromptValueEntry(nullptr, mPlug.ParamAt(0), &rect);
    mGraphics->PromptValueEntry(Control(kAzimuthCaption), nullptr, &rect);
    mGraphics->PromptValueEntry(Control(kAzimuthCaption), mPlug.ParamAt(0), nullptr);
    mGraphics->ApplyEnteredText(Control(kAzimuthCaption), nullptr, "5");
    EXPECT_TRUE(mGraphics->TextEntryRequests().empty());
    EXPECT_DOUBLE_EQ(Plain(0), 0.0);
}

// A parameter chosen from its display texts goes through the popup path.
TEST(PopupEntryTest, ChoosesFromDisplayTexts)
{
    EditorParamTable plug(1, "Modes");
    IParam* mode = plug.ParamAt(0);
    mode->SetKind(ParamKind::kEnumerated);
    mode->AddDisplayText(0, "Off");
    mode->AddDisplayText(1, "Soft");
    mode->AddDisplayText(2, "Hard");
    mode->SetValue(1.0);
    mode->SetupDouble("Mode", "", "", 1.0, 0.0, 2.0, 1.0, 1.0);
    IGraphicsOffscreen graphics(&plug, 200, 100, 0, "");
    auto* caption = new ICaptionControl(&plug, IRECT(10, 10, 90, 24), 0, IText(), true);
    caption->SetPromptDisabled(false);
    graphics.AttachControl(caption);
    EXPECT_EQ(caption->CaptionText(), "Soft ");

    // Makes the popup close without a choice; other numbers are the index of the item to pick.
    graphics.SetPopupChoice(-1);
    graphics.OnMouseDown(20, 15, LeftKeys());
    graphics.OnMouseUp(20, 15, LeftKeys());
    ASSERT_EQ(graphics.PopupRequests().size(), 1u);
    const auto& popup = graphics.PopupRequests()[0];
    const std::vector<std::string> items = {"Off", "Soft", "Hard"};
    EXPECT_EQ(popup.items, items);
    // The 4 marks the current item: the value is 1, so "Soft" at index 1 carries it.
    const std::vector<int> flags = {0, 4, 0};
    EXPECT_EQ(popup.flags, flags);
    EXPECT_EQ(popup.rect, caption->Rect());  // display texts: the control's own rectangle
    EXPECT_DOUBLE_EQ(mode->Value(), 1.0);    // closed without a choice

    graphics.SetPopupChoice(2);
    graphics.OnMouseDown(20, 15, LeftKeys());
    graphics.OnMouseUp(20, 15, LeftKeys());
    EXPECT_DOUBLE_EQ(mode->Value(), 2.0);
    EXPECT_EQ(caption->CaptionText(), "Hard ");
    EXPECT_TRUE(graphics.TextEntryRequests().empty());

    // Typed text of a display-text parameter is looked up, 0 when unknown.
    graphics.ApplyEnteredText(caption, mode, "Soft");
    EXPECT_DOUBLE_EQ(mode->Value(), 1.0);
    // The lookup is case-sensitive: "soft" matches no display text and falls back to 0, the value
    // of "Off".
    graphics.ApplyEnteredText(caption, mode, "soft");
    EXPECT_DOUBLE_EQ(mode->Value(), 0.0);
}
}  // namespace
