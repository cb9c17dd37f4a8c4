#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane info [--hrtf DIR|FILE.sofa]`: parameters, latency and the HRTF set's coverage.
void RegisterInfoCommand(CLI::App& app, CommandContext& context);
