/*
 * Delivers one refusal message to a single place and adds the line end itself.
 */
#include "host/lv2/Lv2Refusal.h"

#include <cstdio>

void ReportRefusal(const Lv2HostFeatures& host, const std::string& message)
{
    if (host.log != nullptr && host.log->printf != nullptr && host.map != nullptr && host.map->map != nullptr)
    {
        const LV2_URID error = host.map->map(host.map->handle, LV2_LOG__Error);
        // Passed through "%s" so that a percent sign in the message is not taken as a format.
        host.log->printf(host.log->handle, error, "%s\n", message.c_str());
        return;
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}
