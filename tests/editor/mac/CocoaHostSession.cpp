/*
 * Starts an X server and the Cocoa host on it, then lets a test send the host text commands, wait
 * for its answers and play the user through xdotool. The constructor works in strict order, as
 * each step needs the one before; a failed step records a problem and returns with the session not
 * ready. A reader thread splits the host's output into lines, which waiting calls take from a list
 * shared under a mutex. Teardown kills the host first, because that is what ends the reader.
 */
#include "tests/editor/mac/CocoaHostSession.h"
#include "tests/support/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <unistd.h>

namespace
{
// Stopped with SIGKILL, reaped; pid is -1 after.
void Kill(pid_t& pid)
{
    StopChild(pid, SIGKILL);
    pid = -1;
}

// The child's 0, 1 and 2 (and 3 when wanted) are these descriptors.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in, int out, int err,
            int fd3 = -1)
{
    ChildSetup setup;
    setup.env = env;
    setup.in = in;
    setup.out = out;
    setup.err = err;
    if (fd3 >= 0)
        setup.extra.push_back(fd3);
    return StartChild(argv, setup);
}

// Reads the display number Xvfb writes to its -displayfd descriptor.
std::string ReadDisplay(int fd, double timeoutSeconds)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        // Short waits let the deadline be checked again; a timeout and an interrupted call both
        // just go round.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof(buf));
        // End of file means the server has gone, so there is no point in waiting out the time.
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
        // The number may come in pieces: "1" and then "02\n" must give 102, so only the newline
        // completes it.
        if (text.find('\n') != std::string::npos)
            return text.substr(0, text.find('\n'));
    }
    return std::string();
}
}  // namespace

CocoaHostSession::CocoaHostSession(const std::vector<std::string>& env)
{
    // mkdtemp writes the real name over the X's, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "cirrane-cocoa-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        mProblem = "no scratch folder";
        return;
    }
    mScratch = pattern;
    // Close-on-exec throughout: each child gets its own descriptors from StartChild.
    const int serverLog = open((mScratch + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0)
    {
        mProblem = "no pipe";
        return;
    }
    mServer = Start({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"}, {},
                    kNullFd, serverLog, serverLog, displayPipe[1]);
    // While our copy of the write end is open, a server that dies would not give ReadDisplay an
    // end of file.
    close(displayPipe[1]);
    const std::string number = ReadDisplay(displayPipe[0], 30.0);
    close(displayPipe[0]);
    close(serverLog);
    if (number.empty())
    {
        mProblem = "Xvfb gave no display number";
        return;
    }
    mDisplay = ":" + number;

    int toHost[2], fromHost[2];
    if (pipe2(toHost, O_CLOEXEC) != 0 || pipe2(fromHost, O_CLOEXEC) != 0)
    {
        mProblem = "no pipe";
        return;
    }
    const int hostLog = open((mScratch + "/host.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // GNUstep keeps its user defaults under HOME: one folder per run.
    std::vector<std::string> hostEnv = {"DISPLAY=" + mDisplay, "HOME=" + mScratch};
    hostEnv.insert(hostEnv.end(), env.begin(), env.end());
    mHost = Start({CIRRANE_COCOA_HOST}, hostEnv, toHost[0], fromHost[1], hostLog);
    // As with the display pipe, our copies of the host's ends must go, or ReadAnswers would not
    // see the host exit.
    close(toHost[0]);
    close(fromHost[1]);
    close(hostLog);
    mToHost = toHost[1];
    mFromHost = fromHost[0];
    // Started only once mFromHost is set, because the thread reads it without the lock.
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
    // The host's death closes its end of the answer pipe, which lets the reader's blocking read
    // return; joining first could wait forever.
    Kill(mHost);
    if (mToHost >= 0)
        close(mToHost);
    if (mReader.joinable())
        mReader.join();
    // Closed only after the join, as the reader uses this descriptor until it ends.
    if (mFromHost >= 0)
        close(mFromHost);
    Kill(mServer);
    // With an error code, a failed removal does not throw out of the destructor.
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
        // One read may hold several lines or part of one: "ready\nori" yields "ready" and keeps
        // "ori" for the next read.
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
    // Wakes a waiter at once when the host exits, instead of leaving it to its timeout.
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
    // One deadline covers the whole wait, so unrelated lines do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        // The oldest match wins. The prefix need not be a whole word: "control" also takes
        // "controls end".
        for (auto it = mPending.begin(); it != mPending.end(); ++it)
            if (it->compare(0, prefix.size(), prefix) == 0)
            {
                std::string line = *it;
                mPending.erase(it);
                return line;
            }
        // Tested after the search, so lines that came before the host exited are still handed out.
        if (mEnded)
            return std::string();
        if (mArrived.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            // The report can take long, and the reader needs the mutex to go on storing lines.
            lock.unlock();
            ReportStall(prefix);
            return std::string();
        }
    }
}

void CocoaHostSession::ReportStall(const std::string& prefix)
{
    if (mStallReported || mHost <= 0)
        return;
    mStallReported = true;
    // What the host was doing when it stopped answering: its own log and every
    // thread's stack, on the test's output for the failure that follows.
    std::fprintf(stderr, "cocoa host: no \"%s\" answer; host log and stacks follow\n", prefix.c_str());
    // The log goes straight to descriptor 2, so the heading must be out first.
    std::fflush(stderr);
    const int log = open((mScratch + "/host.log").c_str(), O_RDONLY);
    if (log >= 0)
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(log, buf, sizeof(buf))) > 0)
            (void)!write(2, buf, static_cast<size_t>(n));
        close(log);
    }
    // Waiting for gdb puts the stacks ahead of the test's failure message.
    WaitChild(
        Start({"gdb", "-p", std::to_string(mHost), "-batch", "-nx", "-ex", "thread apply all bt"}, {}, kNullFd, 2, 2));
}

std::string CocoaHostSession::Ask(const std::string& command, const std::string& prefix, double timeoutSeconds)
{
    // Old pending lines are not cleared: one with the same prefix would be returned in place of
    // the new answer.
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
    // Success means that xdotool has finished, not that the host has handled the events.
    return WaitChild(Start(argv, {"DISPLAY=" + mDisplay}, kNullFd, kNullFd, kNullFd)).exitCode == 0;
}

// With the origin at (100, 50), editor pixel (30, 320) becomes screen position (132, 373).
bool CocoaHostSession::PointAt(int x, int y)
{
    // The layer takes 2 and 3 pixels off the pointer's position.
    return Xdo({"mousemove", std::to_string(mOriginX + x + 2), std::to_string(mOriginY + y + 3)});
}
