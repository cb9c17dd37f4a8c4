#include "framework/ChannelConfig.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Reads the numbers of one "I-O-S" layout the way "%d-%d-%d" does: reading
// stops at the first number or hyphen that is missing, leaving the rest 0.
void ReadLayout(const char* p, int (&numbers)[3])
{
    for (int k = 0; k < 3; ++k)
    {
        if (k > 0)
        {
            if (*p != '-')
                return;
            ++p;
        }
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p)
            return;
        numbers[k] = static_cast<int>(std::clamp<long>(v, 0, kMaxChannelCount));
        p = end;
    }
}
}

std::vector<ChannelConfig> ParseChannelString(const char* channels)
{
    std::vector<ChannelConfig> configs;
    if (!channels || channels[0] == '\0')
        return configs;
    for (const char* p = channels; p;)
    {
        int n[3] = {0, 0, 0};
        ReadLayout(p, n);
        configs.push_back({n[0] + n[2], n[1], n[2]});
        p = std::strchr(p, ' ');
        if (p)
            ++p;
    }
    return configs;
}
