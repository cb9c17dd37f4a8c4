#pragma once

#include <cstdint>

#include "description/CirraneDescription.h"

// Port indices of both plug-ins in the bundle; they match cirrane.ttl. The
// parameters the first versions had come first, in the plug-in's parameter
// order; those added since follow the notify port, so that no port a saved
// session names moves. Lv2ParamPort and Lv2PortParam map between the two.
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
// User parameters 0 to kLv2LeadingParamPorts - 1 have the ports of the same
// index; host/lv2/CMakeLists.txt places the TTL's ports the same way.
constexpr int kLv2LeadingParamPorts = 4;
static_assert(kPortEnabled == kLv2LeadingParamPorts, "the first versions' parameters come before the others");
static_assert(kLv2LeadingParamPorts <= kLv2ParamPorts, "a port per user parameter");
constexpr int kLv2Outputs = 2;
constexpr int kLv2MaxInputs = 2;

// "notify", the atom sequence out (patch:Set of the HRTF file and its status),
// optional: after the audio inputs, so 10 for mono and 11 for stereo.
constexpr uint32_t Lv2NotifyPort(int inputs)
{
    return kPortInFirst + static_cast<uint32_t>(inputs);
}

// The port of user parameter index (0 to kLv2ParamPorts - 1) in the plug-in
// with this many audio inputs.
constexpr uint32_t Lv2ParamPort(int index, int inputs)
{
    return index < kLv2LeadingParamPorts
               ? static_cast<uint32_t>(index)
               : Lv2NotifyPort(inputs) + 1 + static_cast<uint32_t>(index - kLv2LeadingParamPorts);
}

// The user parameter that port carries, or -1 for any other port.
constexpr int Lv2PortParam(uint32_t port, int inputs)
{
    if (port < static_cast<uint32_t>(kLv2LeadingParamPorts))
        return static_cast<int>(port);
    const uint32_t later = Lv2NotifyPort(inputs) + 1;
    if (port >= later && port - later < static_cast<uint32_t>(kLv2ParamPorts - kLv2LeadingParamPorts))
        return kLv2LeadingParamPorts + static_cast<int>(port - later);
    return -1;
}

// Ports of the plug-in with this many audio inputs.
constexpr uint32_t Lv2PortCount(int inputs)
{
    return Lv2NotifyPort(inputs) + 1 + static_cast<uint32_t>(kLv2ParamPorts - kLv2LeadingParamPorts);
}

static_assert(Lv2ParamPort(CirraneParam::kQuality, 1) == 11 && Lv2ParamPort(CirraneParam::kDiffuseEq, 1) == 12,
              "the mono plug-in's later parameter ports");
static_assert(Lv2ParamPort(CirraneParam::kQuality, 2) == 12 && Lv2ParamPort(CirraneParam::kDiffuseEq, 2) == 13,
              "the stereo plug-in's later parameter ports");
static_assert(Lv2PortParam(Lv2ParamPort(kLv2ParamPorts - 1, 2), 2) == kLv2ParamPorts - 1, "the maps agree");

// The properties the plug-ins declare (patch:writable / patch:readable), under
// the bundle's URI prefix.
inline constexpr char kLv2HrtfFileProperty[] = "hrtfFile";        // atom:Path, writable
inline constexpr char kLv2HrtfStatusProperty[] = "hrtfStatus";    // atom:String: the set in use
inline constexpr char kLv2HrtfMessageProperty[] = "hrtfMessage";  // atom:String: why a file is refused or missing
