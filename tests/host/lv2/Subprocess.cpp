/*
 * Starts child programs with fork and exec and gathers their exit codes and output for the tests.
 * The blocking runner and the background class both go through Spawn, which sends stdout and
 * stderr to one file, and through WaitFor, which polls and reaps the child. A blocking run reads
 * its temporary log after the wait and then deletes it. A background run leaves its log in place
 * and holds the pid until the child has been reaped.
 */
#include "tests/host/lv2/Subprocess.h"
#include "tests/support/ChildEnvironment.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
            const std::string& stdinPath)
{
    // The strings and pointer arrays are built before the fork, because allocating in the child
    // could deadlock on a heap lock that another thread held at that moment.
    std::vector<std::string> argStrings = argv;
    std::vector<std::string> envStrings = MergedEnvironment(env);
    const std::vector<char*> args = PointersTo(argStrings);
    const std::vector<char*> envp = PointersTo(envStrings);
    const std::string inPath = stdinPath.empty() ? "/dev/null" : stdinPath;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Child: only async-signal-safe work, then exec. It dies with the test
    // process, so a test killed on a time-out leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent pid reveals that case.
    if (getppid() != parent)
        _exit(127);
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0)
        _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec failed. _exit skips the exit handlers and stdio buffers inherited
    // from the test process.
    _exit(127);
}

// Waits up to timeoutSeconds; returns true when the child ended (status set).
bool WaitFor(pid_t pid, double timeoutSeconds, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true;
        // Checked after waitpid, so even a timeout of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempLogPath()
{
    // mkstemp fills in the X's and creates the file, which reserves the name. The descriptor is
    // closed because Spawn opens the path itself.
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
        int status = 0;
        if (!WaitFor(pid, timeoutSeconds, status))
        {
            result.timedOut = true;
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so a blocking wait will do; it reaps the child, and
            // exitCode stays -1.
            waitpid(pid, &status, 0);
        }
        else
        {
            result.exitCode = ExitCode(status);
        }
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
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid)
    {
        mExitCode = ExitCode(status);
        // A reaped pid can be reused by the system, so it is forgotten here and no later signal
        // reaches a stranger.
        mPid = -1;
        return false;
    }
    return true;
}

int BackgroundProcess::Stop(double graceSeconds)
{
    // Once the child is reaped this returns the stored code, so the destructor may follow an
    // explicit Stop.
    if (!Running())
        return mExitCode;
    int status = 0;
    kill(mPid, SIGTERM);
    if (!WaitFor(mPid, graceSeconds, status))
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
    }
    mExitCode = ExitCode(status);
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
    if (mkdtemp(pattern.data()) != nullptr)
        mPath = pattern;
}

ScratchDir::~ScratchDir()
{
    // File errors land in ec instead of being thrown out of the destructor.
    std::error_code ec;
    if (!mPath.empty())
        std::filesystem::remove_all(mPath, ec);
}

bool ProgramAvailable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}
