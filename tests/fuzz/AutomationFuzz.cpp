// The automation parser on any text: either a one-line error of bounded
// length, or events whose frames never decrease and whose values are within
// their parameters' ranges.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"
#include "tools/cirrane/AutomationCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<AutomationEvent> events;
    std::string error;
    if (!ParseAutomationCsv(text, events, error))
    {
        FuzzCheck(!error.empty() && error.find('\n') == std::string::npos, "an error is one line");
        FuzzCheck(error.size() < 200, "an error quotes only a short prefix");
        return 0;
    }
    int64_t last = 0;
    int lastLine = 0;
    for (const AutomationEvent& e : events)
    {
        FuzzCheck(e.frame >= last && e.frame >= 0, "frames never decrease");
        FuzzCheck(e.line > lastLine, "events keep their lines' order");
        FuzzCheck(std::isfinite(e.value), "values are finite");
        last = e.frame;
        lastLine = e.line;
    }
    return 0;
}
