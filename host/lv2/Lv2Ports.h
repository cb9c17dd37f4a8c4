#pragma once

#include <cstdint>

#include "description/CirraneDescription.h"

// Port indices of both plug-ins in the bundle; they match cirrane.ttl. The
// parameter ports come first, in the plug-in's parameter order.
enum Lv2Port : uint32_t
{
    kPortAzimuth = 0,
    kPortElevation,
    kPortSourceWidth,
    kPortGain,
    kPortEnabled,  // lv2:enabled: 0 bypasses
    kPortLatency,  // output, frames
    kPortControl,  // atom sequence with time:Position, optional
    kPortOutLeft,
    kPortOutRight,
    kPortInFirst,  // "in" (mono) or "in_l"; "in_r" follows for stereo
};

constexpr int kLv2ParamPorts = kCirraneUserParams;
static_assert(kPortEnabled == kLv2ParamPorts, "one port per user parameter, before the others");
constexpr int kLv2Outputs = 2;
constexpr int kLv2MaxInputs = 2;
