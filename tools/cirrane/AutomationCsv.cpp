#include "tools/cirrane/AutomationCsv.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

struct TargetInfo
{
    const char* name;
    AutomationEvent::Target target;
    double min, max;
};

constexpr TargetInfo kTargets[] = {
    {"azimuth", AutomationEvent::Target::kAzimuth, -180.0, 180.0},
    {"elevation", AutomationEvent::Target::kElevation, -90.0, 40.0},
    {"width", AutomationEvent::Target::kWidth, 1.0, 90.0},
    {"gain", AutomationEvent::Target::kGain, -12.0, 12.0},
    {"bypass", AutomationEvent::Target::kBypass, 0.0, 1.0},
};

template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}
}

bool ParseAutomationCsv(const std::string& text, std::vector<AutomationEvent>& events, std::string& error)
{
    events.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    bool sawHeader = false;
    int64_t lastFrame = 0;
    while (std::getline(in, raw))
    {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "automation line " + std::to_string(lineNo) + ": ";
        if (!sawHeader)
        {
            if (line != "frame,parameter,value")
            {
                error = where + "expected the header 'frame,parameter,value'";
                return false;
            }
            sawHeader = true;
            continue;
        }
        const size_t c1 = line.find(',');
        const size_t c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        if (c2 == std::string::npos || line.find(',', c2 + 1) != std::string::npos)
        {
            error = where + "expected three fields 'frame,parameter,value'";
            return false;
        }
        const std::string frameText = Trim(line.substr(0, c1));
        const std::string name = Trim(line.substr(c1 + 1, c2 - c1 - 1));
        const std::string valueText = Trim(line.substr(c2 + 1));

        AutomationEvent event{};
        event.line = lineNo;
        if (!ParseNumber(frameText, event.frame) || event.frame < 0)
        {
            error = where + "frame '" + frameText + "' is not a whole number of frames >= 0";
            return false;
        }
        if (event.frame < lastFrame)
        {
            error = where + "frame " + frameText + " is before the previous event's frame";
            return false;
        }
        const TargetInfo* info = nullptr;
        for (const TargetInfo& t : kTargets)
            if (name == t.name)
                info = &t;
        if (!info)
        {
            error = where + "unknown parameter '" + name + "' (azimuth, elevation, width, gain or bypass)";
            return false;
        }
        if (!ParseNumber(valueText, event.value) || !std::isfinite(event.value) || event.value < info->min ||
            event.value > info->max)
        {
            std::ostringstream msg;
            msg << where << "value '" << valueText << "' for " << name << " is not a number from " << info->min
                << " to " << info->max;
            error = msg.str();
            return false;
        }
        if (info->target == AutomationEvent::Target::kBypass && event.value != 0.0 && event.value != 1.0)
        {
            error = where + "bypass takes 0 or 1";
            return false;
        }
        event.target = info->target;
        lastFrame = event.frame;
        events.push_back(event);
    }
    if (!sawHeader)
    {
        error = "automation file has no header line 'frame,parameter,value'";
        return false;
    }
    return true;
}

bool LoadAutomationCsv(const std::string& path, std::vector<AutomationEvent>& events, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read automation file '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseAutomationCsv(text.str(), events, error);
}
