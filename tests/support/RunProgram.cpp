/*
 * Runs a program to its end with stdout and stderr sent to two temporary files, which are read
 * back and removed afterwards. Files, unlike pipes, cannot fill up and block the child while
 * nobody reads.
 */
#include "tests/support/RunProgram.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/support/ChildProcess.h"

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    char outPath[] = "/tmp/cirrane-run-out-XXXXXX";
    char errPath[] = "/tmp/cirrane-run-err-XXXXXX";
    // Close-on-exec: a child another thread starts meanwhile must not hold them.
    const int outFd = mkostemp(outPath, O_CLOEXEC);
    const int errFd = mkostemp(errPath, O_CLOEXEC);
    ProgramRun run;
    // If either file could not be created, nothing is run and exitCode stays -1.
    if (outFd >= 0 && errFd >= 0)
    {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildSetup setup;
        setup.out = outFd;
        setup.err = errFd;
        // The wait has to finish before the files are read, or the output could be incomplete.
        run.exitCode = WaitChild(StartChild(argv, setup)).exitCode;
        run.out = ReadAll(outPath);
        run.err = ReadAll(errPath);
    }
    for (const int fd : {outFd, errFd})
        if (fd >= 0)
            close(fd);
    std::remove(outPath);
    std::remove(errPath);
    return run;
}
