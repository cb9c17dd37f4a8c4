/*
 * Drives single knobs, captions and an animated strip by hand, without the full editor, and checks
 * the numbers they produce. Mouse and wheel events enter through the offscreen graphics at fixed
 * points, reach the knob lying there, and come back out as the knob's own value, the normalised
 * value of parameter 0 and the edit log of the test plug-in. The strips name a file that is not
 * shipped, so only their sizes and frame counts matter here.
 */
#include "editor/IBitmapControl.h"
#include "editor/IBitmapControlAnim2.h"
#include "editor/ICaptionControl.h"
#include "editor/IKnobMultiControl.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A small editor that is not attached to the plug-in, so control defaults
// stay unset until a test sets them.
class ControlsTest : public ::testing::Test
{
protected:
    ControlsTest() : mGraphics(&mPlug, 300, 300, 0, "") { mGraphics.PrepareBackBuffer(); }

    // A knob 80 pixels high on Azimuth, at (100, 100).
    IKnobMultiControl* AddKnob(double gearing, double value)
    {
        auto* knob = new IKnobMultiControl(&mPlug, 100, 100, 0, MissingStrip(mGraphics, 8001, 40, 80, 180), 0, gearing);
        mGraphics.AttachControl(knob);
        // The first value given to a knob also becomes its default, which the double-click and
        // option-click tests rely on. A negative value skips the call and leaves the default
        // unset.
        if (value >= 0.0)
            knob->SetValueFromParameter(value);
        return knob;
    }
    double AzimuthPosition() { return mPlug.ParamAt(0)->ToNormalized(); }

    // Declared before the graphics, which are built with its address and so must be destroyed
    // first.
    EditorTestPlug mPlug;
    IGraphicsOffscreen mGraphics;
};

// States count from 1, and a value outside 0 to 1 is clamped to the first or last frame. With 180
// frames, 0.5 falls between frames 90 and 91 and takes the upper one.
TEST(StripStateTest, ValueToFrameState)
{
    EXPECT_EQ(StripStateForValue(180, 0.0), 1);
    EXPECT_EQ(StripStateForValue(180, 1.0), 180);
    EXPECT_EQ(StripStateForValue(180, 0.5), 91);
    EXPECT_EQ(StripStateForValue(180, -0.5), 1);
    EXPECT_EQ(StripStateForValue(180, 2.0), 180);
    EXPECT_EQ(StripStateForValue(1, 0.7), 1);
}

// Travel is divided by the knob's height and by the gearing: 16 / 80 / 2 = 0.1, so 0.5 becomes
// 0.6. S or C makes the same drag ten times finer. The drag comes in two moves of 8 pixels, so
// each move has to count from the last mouse position; counted from the press, the two would add
// up to 0.15.
TEST_F(ControlsTest, DragUpSixteenPixelsWithGearingTwo)
{
    const struct
    {
        IMouseKeys keys;
        double expected;
    } cases[] = {{LeftKeys(), 0.6},
                 {[] {
                      IMouseKeys k = LeftKeys();
                      k.S = true;
                      return k;
                  }(),
                  0.51},
                 {[] {
                      IMouseKeys k = LeftKeys();
                      k.C = true;
                      return k;
                  }(),
                  0.51}};
    for (const auto& c : cases)
    {
        IKnobMultiControl* knob = AddKnob(2.0, 0.5);
        mGraphics.OnMouseDown(110, 150, c.keys);
        mGraphics.OnMouseDrag(110, 142, c.keys);
        mGraphics.OnMouseDrag(110, 134, c.keys);
        mGraphics.OnMouseUp(110, 134, c.keys);
        EXPECT_NEAR(knob->Value(), c.expected, 1e-12);
        EXPECT_NEAR(AzimuthPosition(), c.expected, 1e-12);
        // Each test case stacks a new knob on top; the last one gets the mouse.
    }
}

TEST_F(ControlsTest, DragWithUnchangedPositionIsIgnoredAndDownwardDecreases)
{
    IKnobMultiControl* knob = AddKnob(1.0, 0.5);
    mGraphics.OnMouseDown(110, 150, LeftKeys());
    mGraphics.OnMouseDrag(110, 150, LeftKeys());
    EXPECT_DOUBLE_EQ(knob->Value(), 0.5);
    mGraphics.OnMouseDrag(110, 158, LeftKeys());
    EXPECT_NEAR(knob->Value(), 0.4, 1e-12);
}

TEST_F(ControlsTest, HorizontalKnobFollowsTheDominantAxis)
{
    auto* knob = new IKnobMultiControl(&mPlug, 100, 100, 0, MissingStrip(mGraphics, 8002, 50, 80, 10), 1, 1.0);
    mGraphics.AttachControl(knob);
    knob->SetValueFromParameter(0.5);
    mGraphics.OnMouseDown(110, 110, LeftKeys());
    mGraphics.OnMouseDrag(120, 112, LeftKeys());  // right by 10 of a 50-wide control
    EXPECT_NEAR(knob->Value(), 0.7, 1e-12);
    // Both axes are scaled by the width: 5 / 50 = 0.1, where the height of 80 would give 0.0625.
    // Taken as horizontal, the 5 pixels to the left would have lowered the value to 0.6.
    mGraphics.OnMouseDrag(115, 107, LeftKeys());  // equal movements count as vertical: up 5
    EXPECT_NEAR(knob->Value(), 0.8, 1e-12);
}

// One wheel unit moves the value by 0.01, or by 0.001 with C held; the gearing of 2 does not come
// into it. From 0.99 the same 3 units would reach 1.02, which is cut to 1.0, or 180 as a plain
// value.
TEST_F(ControlsTest, WheelStepsAndClamps)
{
    IKnobMultiControl* knob = AddKnob(2.0, 0.5);
    mGraphics.OnMouseWheel(110, 120, LeftKeys(), 3.0);
    EXPECT_NEAR(knob->Value(), 0.53, 1e-12);
    IMouseKeys fine = LeftKeys();
    fine.C = true;
    mGraphics.OnMouseWheel(110, 120, fine, 3.0);
    EXPECT_NEAR(knob->Value(), 0.533, 1e-12);

    IKnobMultiControl* high = AddKnob(2.0, 0.99);
    mGraphics.OnMouseWheel(110, 120, LeftKeys(), 3.0);
    EXPECT_DOUBLE_EQ(high->Value(), 1.0);
    EXPECT_DOUBLE_EQ(AzimuthPosition(), 1.0);
    EXPECT_DOUBLE_EQ(mPlug.ParamAt(0)->Value(), 180.0);
    // No host-edit brackets around wheel changes, but each change is sent.
    EXPECT_EQ(mPlug.mBegins, 0);
    EXPECT_EQ(mPlug.mEnds, 0);
    EXPECT_FALSE(mPlug.mEdits.empty());
}

TEST_F(ControlsTest, DoubleClickWithinTwoHundredFiftyMillisecondsRestoresTheDefault)
{
    FakeClockScope clock(1000000);
    for (const uint64_t gap : {250u, 251u})
    {
        IKnobMultiControl* knob = AddKnob(2.0, 0.25);  // default 0.25
        // Moves the value away from the default, so that a restore can be told from no change.
        knob->SetValueFromParameter(0.75);
        mGraphics.OnMouseDown(110, 150, LeftKeys());
        mGraphics.OnMouseUp(110, 150, LeftKeys());
        clock.Advance(gap);
        mGraphics.OnMouseDblClick(110, 150, LeftKeys());
        mGraphics.OnMouseUp(110, 150, LeftKeys());
        if (gap == 250)
        {
            EXPECT_DOUBLE_EQ(knob->Value(), 0.25);
        }
        else
        {
            EXPECT_DOUBLE_EQ(knob->Value(), 0.75) << "a second press, not a double click";
        }
    }
}

TEST_F(ControlsTest, OptionClickRestoresTheDefaultOnlyOnceOneIsSet)
{
    IMouseKeys option = LeftKeys();
    option.A = true;
    // With -1 no value is set, so the default stays below 0, and the option click must leave the
    // value at 0 and send nothing.
    IKnobMultiControl* unset = AddKnob(2.0, -1.0);
    mGraphics.OnMouseDown(110, 150, option);
    mGraphics.OnMouseUp(110, 150, option);
    EXPECT_DOUBLE_EQ(unset->Value(), 0.0);
    EXPECT_LT(unset->DefaultValue(), 0.0);
    EXPECT_TRUE(std::find(mPlug.mEdits.begin(), mPlug.mEdits.end(), "send 0") == mPlug.mEdits.end());

    IKnobMultiControl* knob = AddKnob(2.0, 0.3);
    knob->SetValueFromParameter(0.9);
    mGraphics.OnMouseDown(110, 150, option);
    mGraphics.OnMouseUp(110, 150, option);
    EXPECT_DOUBLE_EQ(knob->Value(), 0.3);
    EXPECT_NEAR(AzimuthPosition(), 0.3, 1e-12);
}

TEST_F(ControlsTest, KnobsNeverPromptForValues)
{
    AddKnob(2.0, 0.5);
    IMouseKeys right;
    right.R = true;
    mGraphics.OnMouseDown(110, 150, right);
    mGraphics.OnMouseUp(110, 150, right);
    EXPECT_TRUE(mGraphics.TextEntryRequests().empty());
}

TEST_F(ControlsTest, ValueChangesDrawTwiceAndRepeatsDrawNothing)
{
    IKnobMultiControl* knob = AddKnob(2.0, 0.5);
    mGraphics.Redraw(IRECT(0, 0, 300, 300));
    EXPECT_FALSE(knob->NeedsRedraw());
    knob->SetValueFromParameter(0.5);
    EXPECT_FALSE(knob->NeedsRedraw());
    knob->SetValueFromParameter(0.6);
    EXPECT_TRUE(knob->NeedsRedraw());
    mGraphics.Redraw(knob->Rect());
    EXPECT_TRUE(knob->NeedsRedraw()) << "drawn once more after the change";
    mGraphics.Redraw(knob->Rect());
    EXPECT_FALSE(knob->NeedsRedraw());
}

// Numbers have one decimal, and a value that rounds to zero keeps its minus sign: -0.04 gives
// -0.0. With the last constructor argument true, a blank and the unit follow; with false the text
// stops before that blank, which is why the expected string is cut at its first space.
TEST_F(ControlsTest, CaptionShowsValueBlankAndUnit)
{
    const struct
    {
        int param;
        double value;
        const char* text;
    } cases[] = {{3, 3.5, "3.5 dB"}, {0, -12.34, "-12.3  "}, {1, -0.04, "-0.0  "}, {2, 90.0, "90.0  "}};
    for (const auto& c : cases)
    {
        mPlug.SetFromHost(c.param, mPlug.ParamAt(c.param)->ToNormalized(c.value));
        ICaptionControl caption(&mPlug, IRECT(0, 0, 80, 14), c.param, IText(), true);
        EXPECT_EQ(caption.CaptionText(), c.text);
        ICaptionControl bare(&mPlug, IRECT(0, 0, 80, 14), c.param, IText(), false);
        EXPECT_EQ(bare.CaptionText(), std::string(c.text).substr(0, std::string(c.text).find(' ')));
    }
}

// At 0.5 the strip of 31 frames runs up from 0 to 30 in 2000 ms and back down in the next 2000.
// Without easing, 1000 ms is half of the way up: 30 * 0.5 = 15.
TEST(LogoAnimationTest, EasedPingPongAtHalfACyclePerSecond)
{
    EditorTestPlug plug;
    IGraphicsOffscreen graphics(&plug, 100, 100, 0, "");
    IBitmapControlAnim2 logo(&plug, 0, 0, MissingStrip(graphics, 8101, 10, 10, 31), 0.5, true, true);
    EXPECT_EQ(logo.FrameAt(0), 0);
    // Half-way up: the cosine at 3/2 pi falls a hair below 0, so truncation gives 14.
    EXPECT_NEAR(logo.FrameAt(1000), 15, 1);
    EXPECT_EQ(logo.FrameAt(1999), 30);
    EXPECT_EQ(logo.FrameAt(2000), 29);  // the cosine has just turned
    EXPECT_EQ(logo.FrameAt(3000), 13);
    EXPECT_EQ(logo.FrameAt(3999), 0);
    EXPECT_EQ(logo.FrameAt(4000), 0);
    // Without easing the second half runs the strip backwards.
    IBitmapControlAnim2 linear(&plug, 0, 0, MissingStrip(graphics, 8101, 10, 10, 31), 0.5, true, false);
    EXPECT_EQ(linear.FrameAt(1000), 15);
    EXPECT_EQ(linear.FrameAt(2000), 30);
    EXPECT_EQ(linear.FrameAt(3999), 0);
}

TEST(LogoAnimationTest, RedrawsOnlyWhenTheFrameChanges)
{
    // The clock is faked before the strip control exists, so its animation starts at 0 and setting
    // 1000 means 1000 ms into it.
    FakeClockScope clock(0);
    EditorTestPlug plug;
    IGraphicsOffscreen graphics(&plug, 100, 100, 0, "");
    graphics.PrepareBackBuffer();
    auto* logo = new IBitmapControlAnim2(&plug, 0, 0, MissingStrip(graphics, 8102, 10, 10, 31), 0.5, true, true);
    graphics.AttachControl(logo);
    graphics.Redraw(IRECT(0, 0, 100, 100));
    EXPECT_FALSE(logo->NeedsRedraw());
    clock.Set(10);  // still frame 0
    EXPECT_FALSE(logo->NeedsRedraw());
    clock.Set(1000);
    EXPECT_TRUE(logo->NeedsRedraw());
    EXPECT_NEAR(logo->Frame(), 15, 1);
    // Drawing records the frame that was shown, so the control is dirty again only once the
    // current frame differs from it.
    graphics.Redraw(logo->Rect());
    EXPECT_EQ(logo->ShownFrame(), logo->Frame());
    EXPECT_FALSE(logo->NeedsRedraw());
}
}  // namespace
