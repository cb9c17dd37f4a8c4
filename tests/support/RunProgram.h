#pragma once

#include <string>
#include <vector>

struct ProgramRun
{
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with these arguments (no shell), stdin from /dev/null, and
// collects its exit code and output.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);
