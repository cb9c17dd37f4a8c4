#pragma once

#include "tests/host/lv2/Subprocess.h"

#include <memory>
#include <string>

// An Xvfb server of this test's own on a display number nobody uses, with a
// 24-bit screen and no window manager. Stopped by process id on destruction.
class XvfbServer
{
public:
    explicit XvfbServer(const ScratchDir& dir);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Ready() const { return mReady; }
    const std::string& Name() const { return mName; }  // ":N"
    std::string Log() const { return mServer ? mServer->Log() : std::string(); }

private:
    std::unique_ptr<BackgroundProcess> mServer;
    std::string mName;
    bool mReady = false;
};
