#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One parameter change of a render, at an absolute frame of the input.
struct AutomationEvent
{
    enum class Target
    {
        kAzimuth,
        kElevation,
        kWidth,
        kGain,
        kQuality,
        kDiffuseEq,
        kBypass
    };

    int64_t frame;
    Target target;
    double value;  // plain value; Quality, Diffuse EQ and bypass: 0 or 1
    int line;      // 1-based line in the file, for messages
};

// Longest line an automation file may hold, in bytes without the line end.
inline constexpr size_t kMaxAutomationLineBytes = 256;

// Parses an automation file one line at a time: header "frame,parameter,value",
// one event a line, '#' starts a comment line, frames never decrease; a UTF-8
// byte order mark before the first line is skipped. Parameters are named as
// their options are (without the dashes) or "bypass"; Quality and Diffuse EQ
// take their options' words too ("high", "off"). Each error is a one-line
// message naming the line and quoting at most a short prefix of what is wrong.
class AutomationParser
{
public:
    explicit AutomationParser(std::vector<AutomationEvent>& events) : mEvents(events) { mEvents.clear(); }
    // One line without its '\n'. False with error set.
    bool Line(std::string_view raw, std::string& error);
    // After the last line: false when there was no header.
    bool Finish(std::string& error) const;

private:
    std::vector<AutomationEvent>& mEvents;
    int mLineNo = 0;
    bool mSawHeader = false;
    int64_t mLastFrame = 0;
};

// The whole text at once, through the same parser and line-length limit.
bool ParseAutomationCsv(std::string_view text, std::vector<AutomationEvent>& events, std::string& error);
// A regular file read line by line (a FIFO, device or folder is refused).
bool LoadAutomationCsv(const std::string& path, std::vector<AutomationEvent>& events, std::string& error);
