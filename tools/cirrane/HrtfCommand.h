#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane hrtf import FILE.sofa OUTDIR` and `cirrane hrtf plot OUT.png`.
void RegisterHrtfCommand(CLI::App& app, CommandContext& context);
