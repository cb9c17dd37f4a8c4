/*
 * Runs a test's child programs from fork to reaping. StartChild resolves the program, builds
 * argument, environment and descriptor lists, then forks; the child only rearranges descriptors,
 * resets signals and calls execve. The process id it returns goes to WaitChild or StopChild, which
 * turn the wait status into a ChildExit. A start that failed gives -1, which those functions
 * accept and report as ended with no exit code.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace
{
// This process's environment with each NAME=VALUE of overrides in place of its NAME.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        // With the '=' included, a name that is merely the beginning of another one does not match
        // it.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || o.compare(0, name.size(), name) == 0;
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

// The strings' characters as a null-terminated array for exec; valid while
// strings is neither changed nor destroyed.
std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A child either exited or was killed by a signal, so one of the two fields keeps its default.
ChildExit FromStatus(int status)
{
    ChildExit e;
    e.ended = true;
    if (WIFEXITED(status))
        e.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        e.signal = WTERMSIG(status);
    return e;
}

// For a pid that cannot be waited for: ended is true so that callers stop waiting, while exitCode
// stays -1.
ChildExit Gone()
{
    ChildExit e;
    e.ended = true;
    return e;
}
}  // namespace

std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    // Empty entries of PATH are skipped, so the current folder is not searched through them.
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return std::string();
}

pid_t StartChild(const std::vector<std::string>& argv, const ChildSetup& setup)
{
    if (argv.empty())
        return -1;
    const std::string program = ProgramPath(argv[0]);
    if (program.empty())
        return -1;
    // Copies, because exec wants pointers to mutable characters and argv is const. They must
    // outlive the fork, as args and envp point into them.
    std::vector<std::string> argStrings = argv;
    std::vector<std::string> envStrings = MergedEnvironment(setup.env);
    const std::vector<char*> args = PointersTo(argStrings);
    const std::vector<char*> envp = PointersTo(envStrings);

    // sources[i] becomes the child's descriptor i; -1 leaves it as it is.
    std::vector<int> sources = {setup.in, setup.out, setup.err};
    sources.insert(sources.end(), setup.extra.begin(), setup.extra.end());
    int devNull = -1;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        // /dev/null is opened at most once and shared by all the descriptors that ask for it.
        if (sources[i] == kNullFd)
        {
            if (devNull < 0)
                devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            sources[i] = devNull;
        }
        // Only 0, 1 and 2 may be inherited; a negative entry in extra fails the start before
        // anything is forked.
        if (sources[i] < 0 && (i > 2 || sources[i] != kInheritFd))
        {
            if (devNull >= 0)
                close(devNull);
            return -1;
        }
    }
    const int count = static_cast<int>(sources.size());
    // Sized before the fork because the child must not allocate.
    std::vector<int> moved(sources.size(), -1);  // written by the child only
    const int openMax = static_cast<int>(sysconf(_SC_OPEN_MAX));
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
    {
        if (devNull >= 0)
            close(devNull);
        return pid < 0 ? -1 : pid;
    }
    // The child: async-signal-safe calls only, then exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before prctl took effect, and then no death signal would come. A
    // changed parent id reveals that.
    if (getppid() != parent)
        _exit(127);
    // Every source out of the way first, so that none is overwritten before it is placed.
    for (int i = 0; i < count; ++i)
        if (sources[static_cast<size_t>(i)] >= 0 &&
            (moved[static_cast<size_t>(i)] = fcntl(sources[static_cast<size_t>(i)], F_DUPFD, count)) < 0)
            _exit(127);
    // The copies all lie at count or above, so no dup2 overwrites one still needed: with in = 1
    // and out = 0 the two swap correctly. dup2 also clears close-on-exec on the target.
    for (int i = 0; i < count; ++i)
        if (moved[static_cast<size_t>(i)] >= 0 && dup2(moved[static_cast<size_t>(i)], i) < 0)
            _exit(127);
    // Drops the temporary copies and whatever else was inherited. The loop is the fallback where
    // close_range fails.
    if (close_range(static_cast<unsigned>(count), ~0U, 0) != 0)
        for (int fd = count; fd < openMax; ++fd)
            close(fd);
    // Ignored signals stay ignored across exec; a test's child starts as from a shell.
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            sigaction(s, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), args.data(), envp.data());
    _exit(127);
}

ChildExit WaitChild(pid_t pid)
{
    if (pid <= 0)
        return Gone();
    for (;;)
    {
        int status = 0;
        const pid_t r = waitpid(pid, &status, 0);
        if (r == pid)
            return FromStatus(status);
        // An interrupted wait is repeated; another error, such as a child already reaped, ends it.
        if (r < 0 && errno != EINTR)
            return Gone();
    }
}

ChildExit WaitChild(pid_t pid, double timeoutSeconds)
{
    if (pid <= 0)
        return Gone();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return FromStatus(status);
        if (r < 0 && errno != EINTR)
            return Gone();
        // Checked after waitpid, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return ChildExit();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildExit StopChild(pid_t pid, int signal, double graceSeconds)
{
    // Needed before kill, for which 0 and -1 mean a whole group of processes rather than one
    // child.
    if (pid <= 0)
        return Gone();
    kill(pid, signal);
    if (graceSeconds < 0.0)
        return WaitChild(pid);
    const ChildExit e = WaitChild(pid, graceSeconds);
    if (e.ended)
        return e;
    // The bounded wait did not reap the child, so the pid still belongs to it.
    kill(pid, SIGKILL);
    return WaitChild(pid);
}
