#pragma once

#include <string>

// What every subcommand of the cirrane tool shares: the program's own path and
// the exit code its callback leaves for main.
struct CommandContext
{
    std::string argv0;
    int exitCode = 0;
};

// Exit code for bad input and usage errors.
inline constexpr int kBadInputExitCode = 2;
