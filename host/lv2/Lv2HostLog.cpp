/*
 * Prefixes each line with the effect name and sends it to the host's log or stderr, as the
 * constructor settled.
 */
#include "host/lv2/Lv2HostLog.h"

#include <cstdio>

#include "description/CirraneDescription.h"

Lv2HostLog::Lv2HostLog(const Lv2HostFeatures& host)
{
    // The map is needed too: printf takes its message type as a URID.
    if (host.log != nullptr && host.log->printf != nullptr && host.map != nullptr && host.map->map != nullptr)
    {
        mLog = host.log;
        mWarning = host.map->map(host.map->handle, LV2_LOG__Warning);
    }
}

void Lv2HostLog::Log(const char* line)
{
    if (line == nullptr)
        return;
    if (mLog != nullptr)
        mLog->printf(mLog->handle, mWarning, "%s: %s\n", kCirraneEffectName, line);
    else
        std::fprintf(stderr, "%s: %s\n", kCirraneEffectName, line);
}
