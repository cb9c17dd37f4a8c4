#pragma once

// The tool's names of the user parameters and of the switches' values, shared
// by the command-line options and the automation reader. Only the parameter
// table: the automation reader is built on its own too (tests/fuzz).

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "description/CirraneDescription.h"

// Each parameter's option without its dashes, and its automation name.
inline constexpr const char* kParameterNames[] = {"azimuth", "elevation", "width", "gain", "quality", "diffuse-eq"};
static_assert(std::size(kParameterNames) == kCirraneUserParams, "a name per user parameter");

// The user parameter a name stands for; -1 for none.
inline int ParameterIndexOfName(std::string_view name)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        if (name == kParameterNames[i])
            return i;
    return -1;
}

// "a, b or c"
inline std::string Alternatives(const std::vector<std::string>& words)
{
    std::string text;
    for (size_t w = 0; w < words.size(); ++w)
        text += (w == 0 ? "" : w + 1 == words.size() ? " or " : ", ") + words[w];
    return text;
}

// Every parameter's name, in parameter order, joined by commas (for messages).
inline std::string ParameterNames()
{
    std::string names;
    for (int i = 0; i < kCirraneUserParams; ++i)
        names += (i == 0 ? "" : ", ") + std::string(kParameterNames[i]);
    return names;
}

// Whether parameter index is a switch or a choice: whole values, each named.
inline bool IsNamedChoice(int index)
{
    return index >= 0 && index < kCirraneUserParams && kCirraneParams[index].kind != CirraneParamKind::kDouble;
}

// The names of a switch's or choice's values, from its minimum on, in lower case.
inline std::vector<std::string> ParameterValueNames(int index)
{
    std::vector<std::string> names;
    if (!IsNamedChoice(index))
        return names;
    const std::string_view texts = kCirraneParams[index].texts;
    for (size_t start = 0; start < texts.size();)
    {
        const size_t end = std::min(texts.find('|', start), texts.size());
        std::string name(texts.substr(start, end - start));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.push_back(name);
        start = end + 1;
    }
    return names;
}

// A switch's or choice's whole values as typed: "0", "1".
inline std::vector<std::string> ParameterValueNumbers(int index)
{
    std::vector<std::string> numbers;
    if (!IsNamedChoice(index))
        return numbers;
    for (int v = static_cast<int>(kCirraneParams[index].min); v <= static_cast<int>(kCirraneParams[index].max); ++v)
        numbers.push_back(std::to_string(v));
    return numbers;
}

// A switch's or choice's value from one of its names, in any case ("high",
// "Off"), or from its whole number ("1"); nothing for any other text.
inline std::optional<double> ParseParameterWord(int index, std::string_view text)
{
    if (!IsNamedChoice(index))
        return std::nullopt;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::vector<std::string> names = ParameterValueNames(index);
    for (size_t v = 0; v < names.size(); ++v)
        if (lower == names[v])
            return kCirraneParams[index].min + static_cast<double>(v);
    int whole = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (error == std::errc() && end == text.data() + text.size() && whole >= kCirraneParams[index].min &&
        whole <= kCirraneParams[index].max)
        return static_cast<double>(whole);
    return std::nullopt;
}

// What such a parameter takes, for messages: "classic or high (or 0 or 1)".
inline std::string ParameterWords(int index)
{
    if (!IsNamedChoice(index))
        return {};
    return Alternatives(ParameterValueNames(index)) + " (or " + Alternatives(ParameterValueNumbers(index)) + ")";
}
