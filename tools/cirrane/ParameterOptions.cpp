/*
 * Ties the tool's command-line options to the plug-in's parameter table, one option per user
 * parameter in index order. AddParameterOptions binds each option to a field of ParameterOptions,
 * CheckParameterOptions judges what was typed, and ApplyParameterOptions sends it to the driver
 * through operator[]. The check has to come before applying: operator[] yields nothing for a word
 * it cannot parse, so applying alone would pass over a mistyped value as if it had not been given.
 */
#include "tools/cirrane/ParameterOptions.h"

#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/plugin/CirraneParameters.h"
#include "framework/IEffectDriver.h"
#include "tools/cirrane/ParameterNames.h"

namespace
{
// The ranges and value names come from the parameter table; the words around them are the tool's.
struct OptionInfo
{
    const char* lead;
    const char* minNote;
    const char* maxNote;
};

// Indexed by parameter, so the rows must keep the order of kParameterNames. A note is put straight
// after the minimum or maximum, or after the first or last value name, hence its leading space.
constexpr OptionInfo kOptions[] = {
    {"Azimuth in degrees, ", "", " (0 behind, 90 right, 180 front)"},
    {"Elevation in degrees, ", " (overhead)", " (below)"},
    {"SourceWidth, ", "", ""},
    {"Gain in dB, ", "", ""},
    {"Quality: ", " (the first versions' rendering, bit for bit)", " (the default)"},
    {"Diffuse EQ of the High quality: ", "", " (the default)"},
};
static_assert(std::size(kOptions) == kCirraneUserParams, "one option per user parameter");

std::string Flag(int i)
{
    return std::string("--") + kParameterNames[i];
}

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
    text << kOptions[i].lead;
    if (IsNamedChoice(i))
    {
        std::vector<std::string> names = ParameterValueNames(i);
        // front() and back() need at least one name. With the names classic and high the text
        // becomes "Quality: classic (the first versions' rendering, bit for bit) or high (the
        // default); or 0 or 1".
        if (!names.empty())
        {
            names.front() += kOptions[i].minNote;
            names.back() += kOptions[i].maxNote;
        }
        text << Alternatives(names) << "; or " << Alternatives(ParameterValueNumbers(i));
        return text.str();
    }
    text << Min(i) << kOptions[i].minNote << " to " << Max(i) << kOptions[i].maxNote;
    return text.str();
}
}

std::optional<double> ParameterOptions::operator[](int index) const
{
    switch (index)
    {
    case CirraneParam::kAzimuth: return azimuth;
    case CirraneParam::kElevation: return elevation;
    case CirraneParam::kSourceWidth: return width;
    case CirraneParam::kGain: return gain;
    case CirraneParam::kQuality: return quality ? ParseParameterWord(index, *quality) : std::nullopt;
    case CirraneParam::kDiffuseEq: return diffuseEq ? ParseParameterWord(index, *diffuseEq) : std::nullopt;
    default: return std::nullopt;
    }
}

void AddParameterOptions(CLI::App& command, ParameterOptions& options)
{
    // Both arrays are in parameter order with the numbers first, so index 4 takes words[0]. CLI11
    // keeps references to these fields, so options must outlive the parsing of command.
    std::optional<double>* numbers[] = {&options.azimuth, &options.elevation, &options.width, &options.gain};
    std::optional<std::string>* words[] = {&options.quality, &options.diffuseEq};
    static_assert(std::size(numbers) + std::size(words) == kCirraneUserParams, "one value per user parameter");
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        if (IsNamedChoice(i))
            command.add_option(Flag(i), *words[i - static_cast<int>(std::size(numbers))], Help(i));
        else
            command.add_option(Flag(i), *numbers[i], Help(i));
    }
}

std::string CheckParameterOptions(const ParameterOptions& options)
{
    const std::optional<std::string>* words[] = {&options.quality, &options.diffuseEq};
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        if (IsNamedChoice(i))
        {
            const std::optional<std::string>& word = *words[i - CirraneParam::kQuality];
            if (word && !ParseParameterWord(i, *word))
                return Flag(i) + " takes " + ParameterWords(i) + ", not '" + *word + "'";
            continue;
        }
        const std::optional<double> value = options[i];
        // The negated test also refuses NaN and the infinities; a value equal to either bound
        // passes.
        if (value && !(std::isfinite(*value) && *value >= Min(i) && *value <= Max(i)))
        {
            // Enough digits that a value just past a bound does not print as the bound.
            std::ostringstream msg;
            msg << std::setprecision(15);
            if (std::isfinite(*value))
                msg << Flag(i) << " " << *value << " is outside " << Min(i) << " to " << Max(i);
            else
                msg << Flag(i) << " takes a number from " << Min(i) << " to " << Max(i) << ", not " << *value;
            return msg.str();
        }
    }
    return {};
}

void ApplyParameterOptions(IEffectDriver& driver, const ParameterOptions& options)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        if (const std::optional<double> value = options[i])
            driver.SetParameter(i, *value);
}
