#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Runs host programs for the tests. Every child is started and stopped by its
// own process id; nothing is left running when the objects go away.

struct ProcessResult
{
    int exitCode = -1;  // -1 when killed or not started
    bool timedOut = false;
    std::string output;  // stdout and stderr together
};

// env: extra NAME=VALUE entries on top of this process's environment.
// stdinPath: file (or FIFO) for standard input; /dev/null when empty.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                         double timeoutSeconds = 30.0, const std::string& stdinPath = "");

// A program running in the background, its output going to a log file.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& logPath, const std::string& stdinPath = "");
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    pid_t Pid() const { return mPid; }
    bool Running();
    // SIGTERM, then SIGKILL when it has not ended within graceSeconds. Returns the exit code, or -1.
    int Stop(double graceSeconds = 5.0);
    std::string Log() const;

private:
    pid_t mPid = -1;
    int mExitCode = -1;
    std::string mLogPath;
};

// A fresh folder under the system's temporary folder, removed with its contents on destruction.
class ScratchDir
{
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

bool ProgramAvailable(const std::string& name);
std::string ReadTextFile(const std::string& path);
