#include "tests/editor/mac/CocoaHostSession.h"
#include "tests/support/ChildEnvironment.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// fork + exec with the given descriptors as 0, 1, 2 (and 3 when wanted);
// the child dies with this process. Everything the child needs is built
// before the fork: other threads may hold the allocator's lock.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out, int err,
            int fd3 = -1)
{
    std::vector<std::string> environment = MergedEnvironment(env);
    const std::vector<char*> envp = PointersTo(environment);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (fd3 >= 0)
        dup2(fd3, 3);
    for (int fd = fd3 >= 0 ? 4 : 3; fd < 1024; ++fd)
        close(fd);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

void Kill(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Reads the display number Xvfb writes to its -displayfd descriptor.
std::string ReadDisplay(int fd, double timeoutSeconds)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        if (text.find('\n') != std::string::npos)
            return text.substr(0, text.find('\n'));
    }
    return std::string();
}
}  // namespace

CocoaHostSession::CocoaHostSession(const std::vector<std::string>& env)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrane-cocoa-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        mProblem = "no scratch folder";
        return;
    }
    mScratch = pattern;
    const int devNull = open("/dev/null", O_RDWR);
    const int serverLog = open((mScratch + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int displayPipe[2];
    if (pipe(displayPipe) != 0)
    {
        mProblem = "no pipe";
        return;
    }
    mServer = Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, {},
                    devNull, serverLog, serverLog, displayPipe[1]);
    close(displayPipe[1]);
    const std::string number = ReadDisplay(displayPipe[0], 30.0);
    close(displayPipe[0]);
    close(serverLog);
    if (number.empty())
    {
        mProblem = "Xvfb gave no display number";
        close(devNull);
        return;
    }
    mDisplay = ":" + number;

    int toHost[2], fromHost[2];
    if (pipe(toHost) != 0 || pipe(fromHost) != 0)
    {
        mProblem = "no pipe";
        close(devNull);
        return;
    }
    const int hostLog = open((mScratch + "/host.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // GNUstep keeps its user defaults under HOME: one folder per run.
    std::vector<std::string> hostEnv = {"DISPLAY=" + mDisplay, "HOME=" + mScratch};
    hostEnv.insert(hostEnv.end(), env.begin(), env.end());
    mHost = Start({CIRRANE_COCOA_HOST}, hostEnv, toHost[0], fromHost[1], hostLog);
    close(toHost[0]);
    close(fromHost[1]);
    close(hostLog);
    close(devNull);
    mToHost = toHost[1];
    mFromHost = fromHost[0];
    fcntl(mToHost, F_SETFD, FD_CLOEXEC);
    fcntl(mFromHost, F_SETFD, FD_CLOEXEC);
    mReader = std::thread([this] { ReadAnswers(); });
    if (WaitFor("ready", 60.0).empty())
    {
        mProblem = "the host did not start";
        return;
    }
    const std::string origin = Ask("origin", "origin ");
    if (std::sscanf(origin.c_str(), "origin %d %d", &mOriginX, &mOriginY) != 2)
    {
        mProblem = "the host gave no origin";
        return;
    }
    mReady = true;
}

CocoaHostSession::~CocoaHostSession()
{
    Kill(mHost);
    if (mToHost >= 0)
        close(mToHost);
    if (mReader.joinable())
        mReader.join();
    if (mFromHost >= 0)
        close(mFromHost);
    Kill(mServer);
    std::error_code ec;
    if (!mScratch.empty() && !std::getenv("CIRRANE_KEEP_SCRATCH"))
        std::filesystem::remove_all(mScratch, ec);
}

void CocoaHostSession::ReadAnswers()
{
    std::string partial;
    char buf[4096];
    for (;;)
    {
        const ssize_t n = read(mFromHost, buf, sizeof(buf));
        if (n <= 0)
            break;
        partial.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = partial.find('\n')) != std::string::npos)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPending.push_back(partial.substr(0, nl));
            mAll.push_back(partial.substr(0, nl));
            partial.erase(0, nl + 1);
            mArrived.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mEnded = true;
    mArrived.notify_all();
}

void CocoaHostSession::Send(const std::string& command)
{
    const std::string line = command + "\n";
    if (mToHost >= 0)
        (void)!write(mToHost, line.data(), line.size());
}

std::string CocoaHostSession::WaitFor(const std::string& prefix, double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(mMutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        for (auto it = mPending.begin(); it != mPending.end(); ++it)
            if (it->compare(0, prefix.size(), prefix) == 0)
            {
                std::string line = *it;
                mPending.erase(it);
                return line;
            }
        if (mEnded || mArrived.wait_until(lock, deadline) == std::cv_status::timeout)
            return std::string();
    }
}

std::string CocoaHostSession::Ask(const std::string& command, const std::string& prefix, double timeoutSeconds)
{
    Send(command);
    return WaitFor(prefix, timeoutSeconds);
}

std::string CocoaHostSession::Transcript()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::string all;
    for (const std::string& line : mAll)
        all += line + "\n";
    return all;
}

bool CocoaHostSession::Xdo(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int devNull = open("/dev/null", O_RDWR);
    const pid_t pid = Start(argv, {"DISPLAY=" + mDisplay}, devNull, devNull, devNull);
    close(devNull);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CocoaHostSession::PointAt(int x, int y)
{
    // The layer takes 2 and 3 pixels off the pointer's position.
    return Xdo({"mousemove", std::to_string(mOriginX + x + 2), std::to_string(mOriginY + y + 3)});
}
