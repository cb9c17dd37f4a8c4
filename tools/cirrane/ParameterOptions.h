#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

class IEffectDriver;

// The user parameters as command-line options: the continuous ones in plain
// values, Quality and Diffuse EQ as typed (a value's name or its number).
struct ParameterOptions
{
    std::optional<double> azimuth, elevation, width, gain;
    std::optional<std::string> quality, diffuseEq;

    // Parameter index's plain value when given; Quality's and Diffuse EQ's
    // whole value when their word is one ParseParameterWord
    // (tools/cirrane/ParameterNames.h) takes.
    std::optional<double> operator[](int index) const;
};

void AddParameterOptions(CLI::App& command, ParameterOptions& options);
// Empty when every given value is finite and within its parameter's range
// (Quality and Diffuse EQ: one of their words), else a one-line message
// naming the option.
std::string CheckParameterOptions(const ParameterOptions& options);
// Sets the given ones as a host would: normalised, through the host-update path.
void ApplyParameterOptions(IEffectDriver& driver, const ParameterOptions& options);
