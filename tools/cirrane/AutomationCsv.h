#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One parameter change of a render, at an absolute frame of the input.
struct AutomationEvent
{
    enum class Target { kAzimuth, kElevation, kWidth, kGain, kBypass };

    int64_t frame;
    Target target;
    double value;  // plain value; bypass: 0 or 1
    int line;      // 1-based line in the file, for messages
};

// Parses an automation file: header "frame,parameter,value", one event a line,
// '#' starts a comment line, frames never decrease. On error returns false and
// sets `error` to a one-line message naming the line.
bool ParseAutomationCsv(const std::string& text, std::vector<AutomationEvent>& events, std::string& error);
bool LoadAutomationCsv(const std::string& path, std::vector<AutomationEvent>& events, std::string& error);
