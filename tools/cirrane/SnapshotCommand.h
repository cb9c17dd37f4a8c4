#pragma once

#include <CLI/CLI.hpp>

#include "tools/cirrane/CommandContext.h"

// `cirrane snapshot OUT.png [--azimuth D --elevation D --width W --gain DB]`:
// a picture of the editor with the parameters set as a host would set them.
void RegisterSnapshotCommand(CLI::App& app, CommandContext& context);
