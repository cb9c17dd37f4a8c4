#pragma once

#include <string>
#include <vector>

struct ProgramRun
{
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs a program with these arguments (no shell; a bare name is looked up on
// PATH), stdin from /dev/null, and collects its exit code and output. Started
// with StartChild (ChildProcess.h).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args);
