/*
 * Starts child programs with their output sent to a file, for callers that wait for the end or let
 * the program run on. Spawn opens the files and hands them to StartChild; RunProcess then waits,
 * kills on timeout and reads back a temporary log, while BackgroundProcess keeps the process id
 * until Running or Stop sees the end. When a file cannot be opened nothing is started and the exit
 * code stays -1.
 */
#include "tests/host/lv2/Subprocess.h"
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{

// Output (stdout and stderr both) to outPath, input from stdinPath or /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
            const std::string& stdinPath)
{
    // Non-blocking: a FIFO without a writer yet must not hold this thread; the child reads blocking.
    const int in = stdinPath.empty() ? kNullFd : open(stdinPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in >= 0)
        fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_t pid = -1;
    if (in != -1 && out >= 0)
    {
        ChildSetup setup;
        setup.env = env;
        setup.in = in;
        setup.out = out;
        // One descriptor serves both streams, so they share a file position and do not overwrite
        // each other.
        setup.err = out;
        pid = StartChild(argv, setup);
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
    return pid;
}

std::string TempLogPath()
{
    char path[] = "/tmp/cirrane-lv2-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
        close(fd);
    return path;
}

}  // namespace

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         double timeoutSeconds, const std::string& stdinPath)
{
    ProcessResult result;
    const std::string log = TempLogPath();
    const pid_t pid = Spawn(argv, env, log, stdinPath);
    if (pid > 0)
    {
        const ChildExit e = WaitChild(pid, timeoutSeconds);
        result.timedOut = !e.ended;
        // A child past its timeout is killed before the log is read and removed.
        result.exitCode = e.ended ? e.exitCode : StopChild(pid, SIGKILL).exitCode;
    }
    result.output = ReadTextFile(log);
    std::remove(log.c_str());
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                     const std::string& logPath, const std::string& stdinPath)
    : mLogPath(logPath)
{
    mPid = Spawn(argv, env, logPath, stdinPath);
}

BackgroundProcess::~BackgroundProcess()
{
    Stop();
}

bool BackgroundProcess::Running()
{
    if (mPid <= 0)
        return false;
    const ChildExit e = WaitChild(mPid, 0.0);
    if (!e.ended)
        return true;
    mExitCode = e.exitCode;
    // The id is dropped once the end is seen: the system may give it to another process, which
    // Stop must not signal.
    mPid = -1;
    return false;
}

int BackgroundProcess::Stop(double graceSeconds)
{
    // Running also collects the exit code of a program that ended by itself, so a repeated Stop
    // returns the same code and signals nothing.
    if (!Running())
        return mExitCode;
    mExitCode = StopChild(mPid, SIGTERM, graceSeconds).exitCode;
    mPid = -1;
    return mExitCode;
}

std::string BackgroundProcess::Log() const
{
    return ReadTextFile(mLogPath);
}

ScratchDir::ScratchDir(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("cirrane-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path. On failure mPath
    // stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        mPath = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!mPath.empty())
        std::filesystem::remove_all(mPath, ec);
}

bool ProgramAvailable(const std::string& name)
{
    return !ProgramPath(name).empty();
}
