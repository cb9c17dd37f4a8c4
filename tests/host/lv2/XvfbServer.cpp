#include "tests/host/lv2/XvfbServer.h"

#include <X11/Xlib.h>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

XvfbServer::XvfbServer(const ScratchDir& dir)
{
    // A number nobody holds: no lock file, no socket. Xvfb itself refuses a
    // taken one, so a race with another suite only moves on to the next.
    const int first = 100 + static_cast<int>(getpid() % 800);
    for (int n = first; n < first + 40 && !mReady; ++n)
    {
        const std::string number = std::to_string(n);
        if (access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0 ||
            access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0)
            continue;
        mName = ":" + number;
        mServer = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"Xvfb", mName, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{}, dir / ("xvfb" + number + ".log"));
        for (int i = 0; i < 200 && mServer->Running(); ++i)
        {
            if (Display* d = XOpenDisplay(mName.c_str()))
            {
                XCloseDisplay(d);
                mReady = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!mReady)
            mServer->Stop();
    }
}

XvfbServer::~XvfbServer()
{
    if (mServer)
        mServer->Stop();
}
