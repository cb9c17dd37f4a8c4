#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane hrtf import FILE.sofa OUTDIR`.
void RegisterHrtfCommand(CLI::App& app, CommandContext& context);
