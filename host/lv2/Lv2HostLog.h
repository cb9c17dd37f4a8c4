#pragma once

#include "framework/IHostSink.h"
#include "host/lv2/Lv2HostFeatures.h"

// The plug-in's lines for the host's log (a refused or missing HRTF file):
// log:Warning through the host's log feature when it offers one with its
// map, else stderr. Any thread the base logs from.
class Lv2HostLog : public IHostSink
{
public:
    // Instantiate thread.
    explicit Lv2HostLog(const Lv2HostFeatures& host);
    void Log(const char* line) override;

private:
    const LV2_Log_Log* mLog = nullptr;
    LV2_URID mWarning = 0;
};
