/*
 * Pins down the parameter class: setup, conversion between plain and normalized values, and the
 * text shown for a value. A normalized value is shaped and mapped onto min to max, then rounded if
 * the kind is integer, while formatting works on a value passed in and leaves the stored one
 * alone. The tests fix exact results at range ends, for bad numbers and for texts that are too
 * long, since hosts and editors see these directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/IParam.h"

namespace
{
// The default equals min, so a fresh parameter from here holds min.
IParam Double(double min, double max, double step, double shape = 1.0)
{
    IParam p;
    p.SetupDouble("P", "u", "", min, min, max, step, shape);
    return p;
}

std::string Format(const IParam& p, double v, bool normalized = false, bool useTexts = true)
{
    char out[IParam::kTextBufferSize];
    // Filling the buffer first means a text without its terminator would show up as trailing x's.
    std::memset(out, 'x', sizeof out);
    p.FormatValue(v, normalized, out, useTexts);
    return out;
}
}

TEST(IParam, ConstructedState)
{
    const IParam p;
    EXPECT_EQ(p.Kind(), ParamKind::kNone);
    EXPECT_EQ(p.Value(), 0.0);
    EXPECT_EQ(p.Min(), 0.0);
    EXPECT_EQ(p.Max(), 1.0);
    EXPECT_EQ(p.Step(), 1.0);
    EXPECT_EQ(p.Shape(), 1.0);
    EXPECT_STREQ(p.NameText(), "");
    EXPECT_TRUE(p.CanAutomate());
    EXPECT_FALSE(p.NegateDisplay());
}

TEST(IParam, SetupDoublePrecisionWideningAndTexts)
{
    const struct
    {
        double step;
        // Precision is the number of decimals the step needs, with a limit of 6: 0.25 needs 2,
        // while 0.0000001 would need 7 and gets 6.
        int precision;
    } cases[] = {{0.1, 1}, {1.0, 0}, {0.25, 2}, {0.001, 3}, {0.0000001, 6}, {2.5, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Double(0, 100, c.step).Precision(), c.precision) << c.step;

    // The range is narrower than one step, so max is raised to min + step: 0 + 0.1.
    IParam narrow = Double(0, 0.05, 0.1);
    EXPECT_DOUBLE_EQ(narrow.Max(), 0.1);
    EXPECT_EQ(narrow.Kind(), ParamKind::kDouble);

    IParam p;
    p.SetupDouble("Azimuth", " ", "", 12.0, -180, 180, 0.1, 0.0);
    EXPECT_EQ(p.Value(), 12.0);
    EXPECT_EQ(p.Default(), 12.0);
    EXPECT_EQ(p.Shape(), 1.0) << "a shape of 0 keeps the old one";
    p.ChangeShape(0.0);
    EXPECT_EQ(p.Shape(), 1.0);
    p.ChangeShape(2.0);
    EXPECT_EQ(p.Shape(), 2.0);
    EXPECT_STREQ(p.UnitText(), " ");

    const std::string longName(40, 'n');
    IParam named;
    named.SetupDouble(longName.c_str(), longName.c_str(), longName.c_str(), 0, 0, 1, 0.1);
    EXPECT_EQ(std::strlen(named.NameText()), 31u);
    EXPECT_EQ(std::strlen(named.UnitText()), 31u);
    EXPECT_EQ(std::strlen(named.GroupText()), 31u);

    IParam integer;
    // The kind has to be set before SetupDouble, which otherwise makes the parameter kDouble, as
    // with narrow above.
    integer.SetKind(ParamKind::kInteger);
    integer.SetupDouble("I", "", "", 0, 0, 10, 1);
    EXPECT_EQ(integer.Kind(), ParamKind::kInteger) << "a kind set earlier stays";
}

TEST(IParam, FormatValue)
{
    const IParam tenth = Double(-180, 180, 0.1);
    const IParam whole = Double(-10, 10, 1.0);
    IParam negated = Double(-180, 180, 0.1);
    // Only the shown sign flips: 12.34 reads "-12.3".
    negated.SetNegateDisplay(true);
    const IParam fine = Double(0, 1e40, 0.0000001);
    const struct
    {
        // With decimals the text is rounded; with a step of 1 the value is cut toward zero, so 2.9
        // shows "2" and -0.7 shows "0". Normalized input is mapped first: 0.5 gives -180 + 0.5 *
        // 360 = 0.
        const IParam* param;
        double v;
        bool normalized;
        const char* text;
    } cases[] = {
        {&tenth, 12.34, false, "12.3"},
        {&tenth, -0.04, false, "-0.0"},
        {&tenth, 12.35, false, "12.3"},  // 12.35 is stored just below, correctly rounded down
        {&tenth, 0.5, true, "0.0"},
        {&tenth, 1.0, true, "180.0"},
        {&whole, -0.7, false, "0"},
        {&whole, 2.9, false, "2"},
        {&whole, -2.9, false, "-2"},
        {&negated, 12.34, false, "-12.3"},
        {&fine, 0.12345678, false, "0.123457"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(*c.param, c.v, c.normalized), c.text) << c.v;

    // Longer texts are cut to 31 characters, never overrun the 32-character buffer.
    EXPECT_EQ(Format(fine, 1e30).size(), 31u);
    // Whole numbers stop at the largest 32-bit int. The parameter's own max of 10 is not applied
    // when formatting.
    EXPECT_EQ(Format(whole, 1e300), "2147483647");
}

TEST(IParam, SetFromNormalized)
{
    IParam azimuth = Double(-180, 180, 0.1);
    // -180 + 0.50001 * 360 = 0.0036; the integer parameter below rounds the same input to 0.
    azimuth.SetFromNormalized(0.50001);
    EXPECT_NEAR(azimuth.Value(), 0.0036, 1e-9) << "Double parameters are not rounded to the step";

    IParam integer;
    integer.SetKind(ParamKind::kInteger);
    integer.SetupDouble("I", "", "", 0, -180, 180, 1.0);
    integer.SetFromNormalized(0.50001);
    EXPECT_EQ(integer.Value(), 0.0);
    integer.SetFromNormalized(0.5015);  // -180 + 180.54 = 0.54 rounds up
    EXPECT_EQ(integer.Value(), 1.0);

    // The grid is measured from 0, not from min.
    IParam offset;
    offset.SetKind(ParamKind::kInteger);
    offset.SetupDouble("I", "", "", 0.5, 0.5, 3.5, 1.0);
    // Normalized 0 maps to 0.5, which rounds to 1; a grid counted from min would have kept 0.5.
    offset.SetFromNormalized(0.0);
    EXPECT_EQ(offset.Value(), 1.0);

    // The ends must be hit exactly, hence EXPECT_EQ, and 1.5 is held at max.
    const double ranges[][2] = {{-180, 180}, {-90, 40}, {1, 90}, {-12, 12}, {0, 1}};
    for (const auto& r : ranges)
    {
        IParam p = Double(r[0], r[1], 0.1);
        p.SetFromNormalized(1.0);
        EXPECT_EQ(p.Value(), r[1]);
        p.SetFromNormalized(0.0);
        EXPECT_EQ(p.Value(), r[0]);
        p.SetFromNormalized(1.5);
        EXPECT_EQ(p.Value(), r[1]);
    }

    // With shape 2 the position is squared, 0.5 * 0.5 = 0.25, and ToNormalized takes the root to
    // get back to 0.5.
    IParam curved = Double(0, 1, 0.01, 2.0);
    curved.SetFromNormalized(0.5);
    EXPECT_DOUBLE_EQ(curved.Value(), 0.25);
    EXPECT_DOUBLE_EQ(curved.ToNormalized(), 0.5);
}

TEST(IParam, NonFiniteNormalizedLeavesValue)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (ParamKind kind : {ParamKind::kDouble, ParamKind::kInteger})
    {
        IParam p;
        p.SetKind(kind);
        // The default of 3 lies inside the range and at neither end, so a bad input that was
        // clamped or zeroed would be noticed.
        p.SetupDouble("G", "dB", "", 3.0, -12, 12, 0.1);
        for (double x : bad)
        {
            p.SetFromNormalized(x);
            EXPECT_EQ(p.Value(), 3.0) << x;
        }
    }
}

TEST(IParam, NormalizedMappingAndGain)
{
    const IParam p = Double(-90, 40, 0.1);
    EXPECT_EQ(p.ToNormalized(100.0), 1.0);
    EXPECT_EQ(p.ToNormalized(-100.0), 0.0);
    // (-25 + 90) / 130 = 0.5. Values outside the range are clamped in this direction, but not in
    // FromNormalized, where -90 + 2 * 130 = 170.
    EXPECT_DOUBLE_EQ(p.ToNormalized(-25.0), 0.5);
    EXPECT_DOUBLE_EQ(p.FromNormalized(2.0), 170.0) << "FromNormalized neither rounds nor clamps";

    IParam gain = Double(-12, 12, 0.1);
    // Gain is 10 to the power dB / 20, so 6 dB gives about 1.995.
    const double cases[][2] = {{0, 1.0}, {6, 1.99526231}, {-12, 0.25118864}};
    for (const auto& c : cases)
    {
        gain.SetValue(c[0]);
        EXPECT_NEAR(gain.GainFromDecibels(), c[1], 1e-8) << c[0];
    }
}

TEST(IParam, DisplayTexts)
{
    IParam p;
    p.SetKind(ParamKind::kEnumerated);
    p.SetupDouble("Mode", "unit", "", 0, 0, 3, 1);
    p.AddDisplayText(0, "off");
    p.AddDisplayText(1, "on");
    p.AddDisplayText(1, "again");
    p.AddDisplayText(2, "");

    // Repeated values and empty texts are kept as entries of their own, so four calls count as
    // four.
    EXPECT_EQ(p.DisplayTextCount(), 4);
    EXPECT_STREQ(p.DisplayTextFor(1), "on") << "the first entry wins";
    EXPECT_STREQ(p.DisplayTextFor(7), "");
    int value = -1;
    // DisplayTextAt goes by order of adding, DisplayTextFor by value: entry 2 is "again", whose
    // value is 1.
    EXPECT_STREQ(p.DisplayTextAt(2, &value), "again");
    EXPECT_EQ(value, 1);
    EXPECT_STREQ(p.DisplayTextAt(0, nullptr), "off");

    value = 42;
    // The match is case-sensitive, and a miss leaves the caller's value untouched.
    EXPECT_FALSE(p.ValueForDisplayText("On", &value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(p.ValueForDisplayText("on", &value));
    EXPECT_EQ(value, 1);

    EXPECT_EQ(Format(p, 1.7), "on") << "looked up by the value truncated toward zero";
    EXPECT_EQ(Format(p, 1.0, false, false), "1");
    EXPECT_EQ(Format(p, 2.0), "2") << "an empty text falls back to the number";
    // One third of the range 0 to 3 is the value 1.
    EXPECT_EQ(Format(p, 1.0 / 3.0, true), "on");

    p.SetValue(0.0);
    EXPECT_STREQ(p.UnitText(), "") << "the text says everything";
    // The text for 2 is empty, so the number is shown and needs its unit.
    p.SetValue(2.0);
    EXPECT_STREQ(p.UnitText(), "unit");
}
