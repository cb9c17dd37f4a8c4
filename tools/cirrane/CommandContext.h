#pragma once

#include <string>

// What every subcommand of the cirrane tool shares: the program's own path and
// the exit code its callback leaves for main.
struct CommandContext
{
    std::string argv0;
    int exitCode = 0;
};

// Exit code for bad input and usage errors. A command sets it for every error
// it reports; main turns it into kFailureExitCode when the error was a write
// that the system failed (see NoteWriteError in AtomicFile.h).
inline constexpr int kBadInputExitCode = 2;
// Exit code for failures that are not the input's: a full disk or quota, an
// I/O error, no memory.
inline constexpr int kFailureExitCode = 1;
