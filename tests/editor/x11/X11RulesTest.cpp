// The X11 layer's own rules, without a display: key symbols, mouse buttons and
// modifiers, wheel deltas, click counting, the redraw pacing, high density.
#include <gtest/gtest.h>

#include "editor/x11/X11Keys.h"
#include "editor/x11/X11Pointer.h"
#include "editor/x11/X11RedrawPacer.h"
#include "editor/x11/X11Screen.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <vector>

// The codes run in blocks: 0 for space, 1 to 4 for the arrows, 5 plus the digit (7 gives 12), 15
// plus the letter's place in the alphabet (z gives 15 + 25 = 40, in either case). Other characters
// share 41 with Return, Escape and Delete. Modifiers pressed alone give -1.
TEST(X11Keys, KeySymbolsGiveTheEditorsKeyCodes)
{
    const struct
    {
        unsigned long sym;
        int code;
    } cases[] = {
        {XK_space, 0},
        {XK_KP_Space, 0},
        {XK_Up, 1},
        {XK_KP_Up, 1},
        {XK_Down, 2},
        {XK_Left, 3},
        {XK_Right, 4},
        {XK_0, 5},
        {XK_7, 12},
        {XK_KP_7, 12},
        {XK_9, 14},
        {XK_a, 15},
        {XK_A, 15},
        {XK_z, 40},
        {XK_Z, 40},
        {XK_minus, 41},
        {XK_KP_Subtract, 41},
        {XK_eacute, 41},
        {0x010020ac /* € */, 41},
        {XK_Return, 41},
        {XK_Escape, 41},
        {XK_Delete, 41},
        {XK_Tab, kKeyCodeToHost},
        {XK_ISO_Left_Tab, kKeyCodeToHost},
        {XK_BackSpace, kKeyCodeToHost},
        {XK_Linefeed, kKeyCodeToHost},
        {XK_F5, kKeyCodeToHost},
        {XK_Home, kKeyCodeToHost},
        {XK_Shift_L, -1},
        {XK_Control_R, -1},
        {XK_Alt_L, -1},
        {XK_Super_L, -1},
        {XK_Meta_L, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11KeyCode(c.sym), c.code) << std::hex << c.sym;
}

TEST(X11Keys, DeadKeysAreDropped)
{
    // A dead key only prepares an accent for the next key and has no character of its own, so it
    // is flagged as dropped while a plain letter is not.
    EXPECT_TRUE(X11KeyFor(XK_dead_acute).dropped);
    EXPECT_TRUE(X11KeyFor(XK_dead_circumflex).dropped);
    EXPECT_FALSE(X11KeyFor(XK_a).dropped);
}

TEST(X11Pointer, ButtonsAndModifiers)
{
    const struct
    {
        // In a press event X reports the state from just before the press, so the pressed button
        // must come from button, not from state. Button 0 stands for events without a press: a
        // drag is then read from the button masks in state, and with no mask set the left button
        // is reported. Super adds R without taking L away.
        unsigned state, button;
        bool L, R, S, C, A;
    } cases[] = {
        {0, Button1, true, false, false, false, false},
        {ShiftMask, Button1, true, false, true, false, false},
        {ControlMask | Mod1Mask, Button1, true, false, false, true, true},
        {Mod4Mask, Button1, true, true, false, false, false},  // Super as the command key
        {0, Button3, false, true, false, false, false},
        {ShiftMask | Mod4Mask, Button3, false, true, true, false, false},
        {Button1Mask, 0, true, false, false, false, false},  // a left drag
        {Button3Mask, 0, false, true, false, false, false},  // a right drag
        {0, 0, true, false, false, false, false},            // wheel
    };
    for (const auto& c : cases)
    {
        const IMouseKeys k = X11MouseKeys(c.state, c.button);
        EXPECT_EQ(k.L, c.L) << c.state << " " << c.button;
        EXPECT_EQ(k.R, c.R) << c.state << " " << c.button;
        EXPECT_EQ(k.S, c.S);
        EXPECT_EQ(k.C, c.C);
        EXPECT_EQ(k.A, c.A);
    }
}

TEST(X11Pointer, WheelDeltas)
{
    // Rolling up is positive, one line for each button event; buttons that are not the vertical
    // wheel give 0.
    EXPECT_EQ(X11WheelLines(Button4), 1.0);
    EXPECT_EQ(X11WheelLines(Button5), -1.0);
    EXPECT_EQ(X11WheelLines(Button1), 0.0);
    EXPECT_EQ(X11WheelLines(6), 0.0);  // horizontal
}

TEST(X11Pointer, ClickCountFromTimeAndDistance)
{
    const struct
    {
        uint64_t time;
        int x, y;
        unsigned button;
        int count;
    } presses[] = {
        {1000, 10, 10, Button1, 1}, {1300, 12, 13, Button1, 2},  // within 400 ms and 4 pixels
        {1600, 14, 14, Button1, 3}, {2100, 14, 14, Button1, 1},  // 500 ms later: a new click
        {2300, 19, 14, Button1, 1},                              // 5 pixels away
        {2500, 19, 14, Button3, 1},                              // another button
        {2800, 19, 18, Button3, 2}, {3200, 19, 18, Button3, 3},  // exactly 400 ms
        {3000, 19, 18, Button3, 1},                              // time going back
    };
    // One counter takes all the presses in turn, so each row depends on those before it. Time is
    // measured from the previous press, not from the first: the third press comes 600 ms after the
    // first but 300 ms after the second, and still counts 3.
    X11ClickCounter counter;
    for (const auto& p : presses)
        EXPECT_EQ(counter.Press(p.time, p.x, p.y, p.button), p.count) << p.time;
}

// Idle calls at a host's rate for ten seconds: the polls come at 25 Hz.
TEST(X11RedrawPacer, TwentyFivePollsASecondWhateverTheIdleRate)
{
    for (const int idleRate : {30, 50, 60, 100, 144})
    {
        X11RedrawPacer pacer(25);
        int polls = 0;
        uint64_t lastPoll = 0, widest = 0;
        // Microseconds between idle calls, rounded down: 33333 at 30 Hz. There a pacer that waited
        // 40000 from the last actual poll would fire only on every second call, about 150 times in
        // ten seconds, so 250 polls need a schedule that keeps its own beat.
        const uint64_t step = 1000000 / static_cast<uint64_t>(idleRate);
        for (uint64_t t = 0; t < 10000000; t += step)
            if (pacer.Due(t))
            {
                // The first poll has no gap before it to measure.
                if (polls > 0)
                    widest = std::max(widest, t - lastPoll);
                lastPoll = t;
                ++polls;
            }
        EXPECT_NEAR(polls, 250, 2) << idleRate << " Hz";
        // A poll can fall due just after an idle call and then waits for the next one, so a gap
        // may exceed the 40000 microsecond period by up to one step.
        EXPECT_LE(widest, 40000 + step) << idleRate << " Hz";
    }
}

TEST(X11RedrawPacer, NeverFasterThanTheFrameRateAndRestartsAfterAStall)
{
    X11RedrawPacer pacer(25);
    EXPECT_TRUE(pacer.Due(0));
    EXPECT_FALSE(pacer.Due(39999));
    EXPECT_TRUE(pacer.Due(40000));
    // A stall of a second: one poll, then the schedule starts from there.
    EXPECT_TRUE(pacer.Due(1040000));
    // Had the schedule not restarted, the polls missed during the stall would still be owed and
    // this call, 1000 microseconds after the last poll, would be due.
    EXPECT_FALSE(pacer.Due(1041000));
    EXPECT_FALSE(pacer.Due(1079999));
    EXPECT_TRUE(pacer.Due(1080000));
    // Idle called at 1 kHz for a second: 25 polls.
    int polls = 0;
    // The first call polls, then every 40th: 2000000, 2040000 and so on up to 2960000, which makes
    // 25.
    for (uint64_t t = 2000000; t < 3000000; t += 1000)
        polls += pacer.Due(t) ? 1 : 0;
    EXPECT_EQ(polls, 25);
}

TEST(X11Screen, HighDensityFromXftDpi)
{
    // The scale is 1 or 2, with the step at 192: 191.9 stays at 1, and 288 gives 2, not 3. The
    // resource name must match exactly, so a wildcard or a longer name is passed over, and null or
    // empty resources give 1.
    const struct
    {
        const char* resources;
        int scale;
    } cases[] = {
        {nullptr, 1},
        {"", 1},
        {"Xft.dpi:\t96\n", 1},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {"Xft.dpi: 191.9", 1},
        {"Xft.dpi:\t288", 2},
        {"Xft.dpi:\t192\nXft.dpi:\t96\n", 1},  // the last one counts
        {"*.dpi:\t192\n", 1},
        {"Xft.dpix:\t192\n", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11ScaleFromResources(c.resources), c.scale) << (c.resources ? c.resources : "null");
}

TEST(X11Screen, DoublingMakesEachPixelATwoByTwoBlock)
{
    const int w = 3, h = 2;
    const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6};
    std::vector<uint32_t> dst(static_cast<size_t>(4 * w * h), 0);
    // Both strides are in pixels: w for the source, 2 * w for the doubled target. Each source row
    // therefore appears twice in expected.
    X11ScalePixels(src.data(), w, dst.data(), 2 * w, 0, 0, w, h, 2);
    const std::vector<uint32_t> expected = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
    EXPECT_EQ(dst, expected);

    // A part: only its blocks change.
    std::vector<uint32_t> part(static_cast<size_t>(4 * w * h), 0);
    // The part is the single source pixel at column 1, row 1, with index 1 * 3 + 1 = 4 and value
    // 5. Doubled, it covers columns 2 and 3 of rows 2 and 3, and the zeros around it must survive.
    X11ScalePixels(src.data(), w, part.data(), 2 * w, 1, 1, 1, 1, 2);
    for (size_t i = 0; i < part.size(); ++i)
    {
        const size_t row = i / (2 * w), col = i % (2 * w);
        EXPECT_EQ(part[i], (row >= 2 && col >= 2 && col < 4) ? 5u : 0u) << i;
    }
}
