#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

class IEffectDriver;

// The four user parameters as command-line options, in plain values.
struct ParameterOptions
{
    std::optional<double> azimuth, elevation, width, gain;

    const std::optional<double>& operator[](int index) const;
};

void AddParameterOptions(CLI::App& command, ParameterOptions& options);
// Empty when every given value is finite and within its parameter's range,
// else a one-line message naming the option.
std::string CheckParameterOptions(const ParameterOptions& options);
// Sets the given ones as a host would: normalised, through the host-update path.
void ApplyParameterOptions(IEffectDriver& driver, const ParameterOptions& options);
