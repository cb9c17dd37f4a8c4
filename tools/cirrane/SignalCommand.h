#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane signal OUT [--kind pink|clicks|demo] [--seconds S] [--rate R]`: a mono test signal.
void RegisterSignalCommand(CLI::App& app, CommandContext& context);
