#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane signal OUT [--kind pink|clicks|demo] [--seconds S] [--rate R] [--format F]`: a mono test
// signal in the format OUT's extension names.
void RegisterSignalCommand(CLI::App& app, CommandContext& context);
