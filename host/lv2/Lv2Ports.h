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
    kPortControl,  // atom sequence in: time:Position and patch:Set / patch:Get of the HRTF file, optional
    kPortOutLeft,
    kPortOutRight,
    kPortInFirst,  // "in" (mono) or "in_l"; "in_r" follows for stereo
};

constexpr int kLv2ParamPorts = kCirraneUserParams;
static_assert(kPortEnabled == kLv2ParamPorts, "one port per user parameter, before the others");
constexpr int kLv2Outputs = 2;
constexpr int kLv2MaxInputs = 2;

// "notify", the atom sequence out (patch:Set of the HRTF file and its status),
// optional: after the audio inputs, so 10 for mono and 11 for stereo.
constexpr uint32_t Lv2NotifyPort(int inputs)
{
    return kPortInFirst + static_cast<uint32_t>(inputs);
}

// The properties the plug-ins declare (patch:writable / patch:readable), under
// the bundle's URI prefix.
inline constexpr char kLv2HrtfFileProperty[] = "hrtfFile";        // atom:Path, writable
inline constexpr char kLv2HrtfStatusProperty[] = "hrtfStatus";    // atom:String: the set in use
inline constexpr char kLv2HrtfMessageProperty[] = "hrtfMessage";  // atom:String: why a file is refused or missing
