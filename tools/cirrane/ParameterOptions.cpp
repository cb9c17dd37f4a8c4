#include "tools/cirrane/ParameterOptions.h"

#include <cmath>
#include <sstream>

#include "framework/IEffectBase.h"

namespace
{
struct OptionInfo
{
    const char* flag;
    double min, max;
    const char* help;
};

constexpr OptionInfo kOptions[] = {
    {"--azimuth", -180.0, 180.0, "Azimuth in degrees, -180 to 180 (0 behind, 90 right, 180 front)"},
    {"--elevation", -90.0, 40.0, "Elevation in degrees, -90 (overhead) to 40 (below)"},
    {"--width", 1.0, 90.0, "SourceWidth, 1 to 90"},
    {"--gain", -12.0, 12.0, "Gain in dB, -12 to 12"},
};
}

const std::optional<double>& ParameterOptions::operator[](int index) const
{
    switch (index)
    {
    case 0: return azimuth;
    case 1: return elevation;
    case 2: return width;
    default: return gain;
    }
}

void AddParameterOptions(CLI::App& command, ParameterOptions& options)
{
    std::optional<double>* targets[] = {&options.azimuth, &options.elevation, &options.width, &options.gain};
    for (int i = 0; i < 4; ++i)
        command.add_option(kOptions[i].flag, *targets[i], kOptions[i].help);
}

std::string CheckParameterOptions(const ParameterOptions& options)
{
    for (int i = 0; i < 4; ++i)
    {
        const std::optional<double>& value = options[i];
        if (value && !(std::isfinite(*value) && *value >= kOptions[i].min && *value <= kOptions[i].max))
        {
            std::ostringstream msg;
            msg << kOptions[i].flag << " " << *value << " is outside " << kOptions[i].min << " to " << kOptions[i].max;
            return msg.str();
        }
    }
    return {};
}

void ApplyParameterOptions(IEffectBase& plug, const ParameterOptions& options)
{
    for (int i = 0; i < 4; ++i)
        if (options[i])
            plug.SetParameterFromHost(i, plug.ParamAt(i)->ToNormalized(*options[i]));
}
