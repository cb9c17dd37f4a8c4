#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane render IN OUT [options]`: one instance over a whole file.
void RegisterRenderCommand(CLI::App& app, CommandContext& context);
