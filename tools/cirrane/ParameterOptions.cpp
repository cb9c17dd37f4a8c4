#include "tools/cirrane/ParameterOptions.h"

#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "engine/plugin/CirraneParameters.h"
#include "framework/IEffectDriver.h"

namespace
{
// The ranges come from the parameter table; the words around them are the tool's.
struct OptionInfo
{
    const char* flag;
    const char* lead;
    const char* minNote;
    const char* maxNote;
};

constexpr OptionInfo kOptions[] = {
    {"--azimuth", "Azimuth in degrees, ", "", " (0 behind, 90 right, 180 front)"},
    {"--elevation", "Elevation in degrees, ", " (overhead)", " (below)"},
    {"--width", "SourceWidth, ", "", ""},
    {"--gain", "Gain in dB, ", "", ""},
};
static_assert(std::size(kOptions) == kCirraneUserParams, "one option per user parameter");

double Min(int i)
{
    return kCirraneParams[i].min;
}
double Max(int i)
{
    return kCirraneParams[i].max;
}

std::string Help(int i)
{
    std::ostringstream text;
    text << kOptions[i].lead << Min(i) << kOptions[i].minNote << " to " << Max(i) << kOptions[i].maxNote;
    return text.str();
}
}

const std::optional<double>& ParameterOptions::operator[](int index) const
{
    const std::optional<double>* values[] = {&azimuth, &elevation, &width, &gain};
    static_assert(std::size(values) == kCirraneUserParams, "one value per user parameter");
    return *values[index >= 0 && index < kCirraneUserParams ? index : kCirraneUserParams - 1];
}

void AddParameterOptions(CLI::App& command, ParameterOptions& options)
{
    std::optional<double>* targets[] = {&options.azimuth, &options.elevation, &options.width, &options.gain};
    for (int i = 0; i < kCirraneUserParams; ++i)
        command.add_option(kOptions[i].flag, *targets[i], Help(i));
}

std::string CheckParameterOptions(const ParameterOptions& options)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        const std::optional<double>& value = options[i];
        if (value && !(std::isfinite(*value) && *value >= Min(i) && *value <= Max(i)))
        {
            // Enough digits that a value just past a bound does not print as the bound.
            std::ostringstream msg;
            msg << std::setprecision(15);
            if (std::isfinite(*value))
                msg << kOptions[i].flag << " " << *value << " is outside " << Min(i) << " to " << Max(i);
            else
                msg << kOptions[i].flag << " takes a number from " << Min(i) << " to " << Max(i) << ", not " << *value;
            return msg.str();
        }
    }
    return {};
}

void ApplyParameterOptions(IEffectDriver& driver, const ParameterOptions& options)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        if (options[i])
            driver.SetParameter(i, *options[i]);
}
