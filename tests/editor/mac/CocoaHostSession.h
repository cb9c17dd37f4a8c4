#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One run of the Cocoa test host on an X server of its own: Xvfb on a display
// number it picks itself (-displayfd), the host program with its command
// line on a pipe, xdotool for the user's hands. Both programs are stopped by
// their process ids with SIGKILL (GNUstep can deadlock in its SIGTERM
// handler), and die with the test process if it is killed first.
class CocoaHostSession
{
public:
    // env: extra NAME=VALUE settings for the host.
    explicit CocoaHostSession(const std::vector<std::string>& env = {});
    ~CocoaHostSession();
    CocoaHostSession(const CocoaHostSession&) = delete;
    CocoaHostSession& operator=(const CocoaHostSession&) = delete;

    // Whether the server and the host came up and the host said "ready".
    bool Ready() const { return mReady; }
    const std::string& Problem() const { return mProblem; }
    const std::string& ScratchFolder() const { return mScratch; }

    void Send(const std::string& command);
    // The next line of the host's answers that starts with prefix (the lines
    // before it are kept for later waits); empty after timeoutSeconds.
    std::string WaitFor(const std::string& prefix, double timeoutSeconds = 30.0);
    std::string Ask(const std::string& command, const std::string& prefix, double timeoutSeconds = 30.0);
    // Every line of the host's answers so far, for failure messages.
    std::string Transcript();

    // Runs xdotool on this display; true when it succeeded.
    bool Xdo(const std::vector<std::string>& args);
    // Moves the pointer to the editor pixel (x, y).
    bool PointAt(int x, int y);

    // The editor's top-left corner on the X screen (from the host).
    int OriginX() const { return mOriginX; }
    int OriginY() const { return mOriginY; }

private:
    void ReadAnswers();
    // Once per session, when an answer does not come: the host's log and a
    // backtrace of its threads on stderr.
    void ReportStall(const std::string& prefix);

    std::string mScratch;
    std::string mDisplay;
    pid_t mServer = -1;
    pid_t mHost = -1;
    int mToHost = -1;
    int mFromHost = -1;
    bool mReady = false;
    std::string mProblem;
    int mOriginX = 0, mOriginY = 0;

    std::thread mReader;
    std::mutex mMutex;
    std::condition_variable mArrived;
    std::deque<std::string> mPending;
    std::vector<std::string> mAll;
    bool mEnded = false;
    bool mStallReported = false;  // the waiting thread only
};
