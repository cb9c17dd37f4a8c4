#include "editor/x11/X11SmoothScroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Two devices as servers describe them: a wheel whose step is 15 on valuator
// 3, a touchpad whose step is 120 on valuator 2 and scrolls inverted on a
// second pad (negative increment).
X11SmoothScroll Devices()
{
    X11SmoothScroll s;
    s.SetAxes({{11, 3, 15.0}, {12, 2, 120.0}, {13, 2, -50.0}, {14, 3, 0.0}});
    return s;
}
}  // namespace

TEST(X11SmoothScroll, ValuatorChangesBecomeLinesWithTheWheelButtonsSign)
{
    const struct
    {
        int device, valuator;
        double first, next;
        double expected;
        const char* what;
    } cases[] = {
        {11, 3, 300.0, 315.0, -1.0, "one wheel step down = button 5"},
        {11, 3, 300.0, 285.0, 1.0, "one wheel step up = button 4"},
        {11, 3, 300.0, 345.0, -3.0, "three steps in one event"},
        {12, 2, 0.0, 12.0, -0.1, "a tenth of a touchpad step"},
        {12, 2, 1000.0, 940.0, 0.5, "half a step up"},
        {13, 2, 0.0, 50.0, 1.0, "inverted device: increment's sign followed"},
        {14, 3, 0.0, 15.0, 0.0, "zero increment: nothing"},
        {11, 2, 0.0, 15.0, 0.0, "not the scroll valuator (x or y)"},
        {99, 3, 0.0, 15.0, 0.0, "unknown device"},
        {12, 3, 0.0, 15.0, 0.0, "valuator of the other device's axis"},
    };
    for (const auto& c : cases)
    {
        X11SmoothScroll s = Devices();
        EXPECT_EQ(s.Delta(c.device, c.valuator, c.first), 0.0) << c.what << ": first reading";
        EXPECT_NEAR(s.Delta(c.device, c.valuator, c.next), c.expected, 1e-12) << c.what;
    }
}

TEST(X11SmoothScroll, FirstReadingAfterResetOnlySetsTheStart)
{
    X11SmoothScroll s = Devices();
    EXPECT_EQ(s.Delta(11, 3, 0.0), 0.0);
    EXPECT_EQ(s.Delta(11, 3, 15.0), -1.0);
    // The pointer left and came back: the valuator moved elsewhere meanwhile.
    s.Reset();
    EXPECT_EQ(s.Delta(11, 3, 9000.0), 0.0);
    EXPECT_EQ(s.Delta(11, 3, 9015.0), -1.0);
    // New axes start afresh too.
    s.SetAxes({{11, 3, 15.0}});
    EXPECT_EQ(s.Delta(11, 3, 0.0), 0.0);
    EXPECT_EQ(s.Delta(11, 3, -15.0), 1.0);
}

TEST(X11SmoothScroll, DevicesKeepTheirOwnStartAndIncrement)
{
    X11SmoothScroll s = Devices();
    EXPECT_EQ(s.Delta(11, 3, 100.0), 0.0);
    EXPECT_EQ(s.Delta(12, 2, 5000.0), 0.0);
    EXPECT_NEAR(s.Delta(12, 2, 5060.0), -0.5, 1e-12);
    EXPECT_NEAR(s.Delta(11, 3, 130.0), -2.0, 1e-12);  // its start untouched by the touchpad
}

TEST(X11SmoothScroll, NonFiniteReadingRestartsTheAxis)
{
    X11SmoothScroll s = Devices();
    EXPECT_EQ(s.Delta(11, 3, 0.0), 0.0);
    EXPECT_EQ(s.Delta(11, 3, std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(s.Delta(11, 3, 15.0), 0.0);
    EXPECT_EQ(s.Delta(11, 3, 30.0), -1.0);
}
