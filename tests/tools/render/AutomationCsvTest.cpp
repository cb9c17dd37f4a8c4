/*
 * Feeds automation text straight to the parser and checks the events it returns or the error it
 * reports. Accepted text is checked for targets, values, frames and line numbers; refused text for
 * a one-line message that names the offending line where there is one. The last test works on both
 * sides of the line length limit.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <utility>

#include "tools/cirrane/AutomationCsv.h"

TEST(AutomationCsv, ReadsEventsAndSkipsComments)
{
    std::vector<AutomationEvent> events;
    std::string error;
    ASSERT_TRUE(ParseAutomationCsv("# a comment\nframe,parameter,value\n0,azimuth,-90\n\n# later\n"
                                   "48000, gain ,-6.5\r\n48000,bypass,1\n",
                                   events, error))
        << error;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].target, AutomationEvent::Target::kAzimuth);
    EXPECT_EQ(events[0].value, -90.0);
    // Two events may share a frame; only a step backwards is refused.
    EXPECT_EQ(events[1].frame, 48000);
    // This value survives spaces around its parameter name and a carriage return at the end of its
    // line.
    EXPECT_EQ(events[1].value, -6.5);
    EXPECT_EQ(events[2].target, AutomationEvent::Target::kBypass);
    EXPECT_EQ(events[2].line, 7);
}

// Quality and Diffuse EQ by their options' names, their values by name (in any case) or number.
TEST(AutomationCsv, ReadsTheSwitchesByNameAndTheirValuesByNameOrNumber)
{
    std::vector<AutomationEvent> events;
    std::string error;
    ASSERT_TRUE(ParseAutomationCsv("frame,parameter,value\n0,quality,classic\n10,quality,1\n20,diffuse-eq,Off\n"
                                   "30,diffuse-eq,1\n40,quality,High\n",
                                   events, error))
        << error;
    using Target = AutomationEvent::Target;
    // Classic and off are 0, high and on are 1, whichever way the text spells them.
    const std::pair<Target, double> expected[] = {
        {Target::kQuality, 0.0},   {Target::kQuality, 1.0}, {Target::kDiffuseEq, 0.0},
        {Target::kDiffuseEq, 1.0}, {Target::kQuality, 1.0},
    };
    // Stops here on a wrong count, as the loop indexes the expected pairs by event.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ(events[i].target, expected[i].first) << i;
        EXPECT_EQ(events[i].value, expected[i].second) << i;
    }
}

TEST(AutomationCsv, MalformedLinesAreNamed)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"0,azimuth,1\n", "line 1: expected the header"},
        {"frame,parameter,value\n0,azimuth\n", "line 2: expected three fields"},
        {"frame,parameter,value\n0,azimuth,1,2\n", "line 2: expected three fields"},
        {"frame,parameter,value\nx,azimuth,1\n", "line 2: frame 'x'"},
        {"frame,parameter,value\n-5,azimuth,1\n", "line 2: frame '-5'"},
        {"frame,parameter,value\n10,azimuth,1\n5,gain,0\n", "line 3: frame 5 is before"},
        {"frame,parameter,value\n0,pan,1\n",
         "line 2: unknown parameter 'pan' (azimuth, elevation, width, gain, quality, diffuse-eq or bypass)"},
        {"frame,parameter,value\n0,quality,0.5\n",
         "line 2: value '0.5' for quality is not classic or high (or 0 or 1)"},
        {"frame,parameter,value\n0,quality,medium\n", "line 2: value 'medium' for quality"},
        {"frame,parameter,value\n0,diffuse-eq,2\n", "line 2: value '2' for diffuse-eq is not off or on (or 0 or 1)"},
        {"frame,parameter,value\n0,diffuse_eq,1\n", "line 2: unknown parameter 'diffuse_eq'"},
        {"frame,parameter,value\n0,azimuth,200\n", "line 2: value '200' for azimuth"},
        {"frame,parameter,value\n0,gain,nan\n", "line 2: value 'nan'"},
        {"frame,parameter,value\n0,width,0.5\n", "line 2: value '0.5' for width"},
        {"frame,parameter,value\n0,bypass,0.5\n", "line 2: bypass takes 0 or 1"},
        {"# only a comment\n", "no header"},
    };
    for (const Case& c : cases)
    {
        std::vector<AutomationEvent> events;
        std::string error;
        EXPECT_FALSE(ParseAutomationCsv(c.text, events, error)) << c.text;
        // The expected text is only a part of the message, so the rest of the wording may change
        // without breaking the case.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(AutomationCsv, LongLinesAreRefusedAndMessagesQuoteOnlyAPrefix)
{
    std::vector<AutomationEvent> events;
    std::string error;
    // With the frame, commas and value around it, the line is 16 bytes under the limit, so the
    // unknown name is what gets it refused, not its length.
    const std::string longName(kMaxAutomationLineBytes - 20, 'x');
    EXPECT_FALSE(ParseAutomationCsv("frame,parameter,value\n0," + longName + ",1\n", events, error));
    EXPECT_NE(error.find("line 2: unknown parameter 'xxxx"), std::string::npos) << error;
    EXPECT_LT(error.size(), 150u) << "the name is quoted only in part";
    // One byte over the limit, and a comment: the length is checked even on lines that would be
    // skipped.
    const std::string tooLong(kMaxAutomationLineBytes + 1, '#');
    EXPECT_FALSE(ParseAutomationCsv("frame,parameter,value\n" + tooLong + "\n", events, error));
    EXPECT_NE(error.find("line 2: longer than 256 bytes"), std::string::npos) << error;
    // Dropping one character makes the line exactly as long as the limit, which is allowed. A
    // header without events, and a last line without a newline, are accepted as well.
    EXPECT_TRUE(ParseAutomationCsv("frame,parameter,value\n" + tooLong.substr(1), events, error)) << error;
}
