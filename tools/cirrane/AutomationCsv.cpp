/*
 * Turns "frame,parameter,value" text into AutomationEvent entries, checking every field.
 * ParseAutomationCsv splits text held in memory and LoadAutomationCsv reads a file by character;
 * both pass lines in order to AutomationParser::Line, stop at the first refusal and otherwise end
 * with Finish. Between lines the parser remembers the line number, the header and the last
 * accepted frame. After a refused line the caller's vector still holds the events accepted before
 * it.
 */
#include "tools/cirrane/AutomationCsv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>

#include "engine/hrtf/RegularFile.h"
#include "description/CirraneDescription.h"
#include "tools/cirrane/BoundedRead.h"
#include "tools/cirrane/ParameterNames.h"

namespace
{
// The result is a view into s. '\r' counts as blank, so lines ending in CRLF parse too.
std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Indexed like kCirraneParams, so the order must match that table; the assertion below checks only
// the count.
constexpr AutomationEvent::Target kParameterTargets[] = {
    AutomationEvent::Target::kAzimuth, AutomationEvent::Target::kElevation, AutomationEvent::Target::kWidth,
    AutomationEvent::Target::kGain,    AutomationEvent::Target::kQuality,   AutomationEvent::Target::kDiffuseEq,
};
static_assert(std::size(kParameterTargets) == kCirraneUserParams, "a target per user parameter");
constexpr std::string_view kBypassName = "bypass";

// The whole text must be one number: "12x", an empty field or a value out of T's range fails.
// from_chars skips no leading blanks, so callers trim first.
template <typename T>
bool ParseNumber(std::string_view text, T& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}
}

bool AutomationParser::Line(std::string_view raw, std::string& error)
{
    ++mLineNo;
    // Editors on some systems start UTF-8 text with a byte order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (mLineNo == 1 && raw.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        raw.remove_prefix(kByteOrderMark.size());
    const std::string where = "automation line " + std::to_string(mLineNo) + ": ";
    if (raw.size() > kMaxAutomationLineBytes)
    {
        error =
            where + "longer than " + std::to_string(kMaxAutomationLineBytes) + " bytes ('" + QuotePrefix(raw) + "')";
        return false;
    }
    const std::string_view line = Trim(raw);
    if (line.empty() || line[0] == '#')
        return true;
    if (!mSawHeader)
    {
        // Only the ends were trimmed, so blanks around the header's commas are refused, though
        // event lines may have them.
        if (line != "frame,parameter,value")
        {
            error = where + "expected the header 'frame,parameter,value'";
            return false;
        }
        mSawHeader = true;
        return true;
    }
    const size_t c1 = line.find(',');
    // Without a first comma c2 is npos too, so one test covers both. In "480,bypass,1" c1 is 3 and
    // c2 is 10, giving a name of 10 - 3 - 1 = 6 characters.
    const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
    if (c2 == std::string_view::npos || line.find(',', c2 + 1) != std::string_view::npos)
    {
        error = where + "expected three fields 'frame,parameter,value'";
        return false;
    }
    const std::string_view frameText = Trim(line.substr(0, c1));
    const std::string_view name = Trim(line.substr(c1 + 1, c2 - c1 - 1));
    const std::string_view valueText = Trim(line.substr(c2 + 1));

    AutomationEvent event{};
    event.line = mLineNo;
    if (!ParseNumber(frameText, event.frame) || event.frame < 0)
    {
        error = where + "frame '" + QuotePrefix(frameText) + "' is not a whole number of frames >= 0";
        return false;
    }
    // Equal frames pass, and their events keep file order.
    if (event.frame < mLastFrame)
    {
        error = where + "frame " + QuotePrefix(frameText) + " is before the previous event's frame";
        return false;
    }
    // Past the check below, a negative index means bypass; the later index < 0 tests rely on that.
    const int index = ParameterIndexOfName(name);
    if (index < 0 && name != kBypassName)
    {
        error = where + "unknown parameter '" + QuotePrefix(name) + "' (" + ParameterNames() + " or bypass)";
        return false;
    }
    if (IsNamedChoice(index))
    {
        const std::optional<double> value = ParseParameterWord(index, valueText);
        if (!value)
        {
            error = where + "value '" + QuotePrefix(valueText) + "' for " + std::string(name) + " is not " +
                    ParameterWords(index);
            return false;
        }
        event.value = *value;
    }
    else
    {
        const double min = index < 0 ? 0.0 : kCirraneParams[index].min;
        const double max = index < 0 ? 1.0 : kCirraneParams[index].max;
        // from_chars also accepts "nan", which compares false with both bounds, so the range test
        // alone would let it through.
        if (!ParseNumber(valueText, event.value) || !std::isfinite(event.value) || event.value < min ||
            event.value > max)
        {
            std::ostringstream msg;
            msg << where << "value '" << QuotePrefix(valueText) << "' for " << name << " is not a number from " << min
                << " to " << max;
            error = msg.str();
            return false;
        }
        // The range test still lets fractions such as 0.5 through.
        if (index < 0 && event.value != 0.0 && event.value != 1.0)
        {
            error = where + "bypass takes 0 or 1";
            return false;
        }
    }
    event.target = index < 0 ? AutomationEvent::Target::kBypass : kParameterTargets[index];
    mLastFrame = event.frame;
    mEvents.push_back(event);
    return true;
}

bool AutomationParser::Finish(std::string& error) const
{
    // Reached by text that is empty or only blanks and comments; a header without events is
    // accepted.
    if (!mSawHeader)
    {
        error = "automation file has no header line 'frame,parameter,value'";
        return false;
    }
    return true;
}

bool ParseAutomationCsv(std::string_view text, std::vector<AutomationEvent>& events, std::string& error)
{
    AutomationParser parser(events);
    while (!text.empty())
    {
        const size_t end = text.find('\n');
        if (!parser.Line(text.substr(0, end), error))
            return false;
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return parser.Finish(error);
}

bool LoadAutomationCsv(const std::string& path, std::vector<AutomationEvent>& events, std::string& error)
{
    bool notRegular = false;
    const int fd = OpenRegularFile(path.c_str(), &notRegular);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (!file)
    {
        // fdopen takes over the descriptor only on success, where fclose later closes it.
        if (fd >= 0)
            CloseRegularFile(fd);
        error = "cannot read automation file '" + path + "'" + (notRegular ? ": not a regular file" : "");
        return false;
    }
    // The constructor clears events, so a file that cannot be opened leaves them untouched.
    AutomationParser parser(events);
    // A line is read up to one byte past the limit, so that a too long one is
    // refused without being read whole.
    std::string line;
    bool ok = true;
    for (int c = 0; ok && c != EOF;)
    {
        line.clear();
        while ((c = std::getc(file)) != EOF && c != '\n' && line.size() <= kMaxAutomationLineBytes)
            line.push_back(static_cast<char>(c));
        // A last line without '\n' also ends in EOF but is not empty, so it is still parsed.
        if (c == EOF && line.empty())
            break;
        ok = parser.Line(line, error);
    }
    // getc returns EOF for a read error too, which would otherwise pass as a shorter file.
    if (ok && std::ferror(file))
    {
        error = "error reading automation file '" + path + "'";
        ok = false;
    }
    std::fclose(file);
    return ok && parser.Finish(error);
}
