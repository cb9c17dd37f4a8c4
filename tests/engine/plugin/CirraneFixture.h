#pragma once

#include <memory>
#include <vector>

#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "tests/framework/DispatchSteps.h"

// Sets a plain value as a host would, through the one parameter path.
inline void SetPlain(IEffectBase& plug, int index, double value)
{
    DispatchSteps(plug).SetParameter(index, value);
}

inline constexpr double kClassic = 0.0;  // Quality values
inline constexpr double kHigh = 1.0;

// Instances of the plug-in class for engine tests: on the shipped HRTF set,
// or without one (the engine then passes the input through undirected), at
// a quality (Classic: the rendering the reference models describe).
inline std::unique_ptr<Cirrane> MakeCirrane(bool withHrtf = true, double quality = kClassic)
{
    PlatformContext platform;
    if (withHrtf)
        platform.resourceSearchPath = CIRRANE_RESOURCE_DIR;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    SetPlain(*plug, Cirrane::kQuality, quality);
    return std::unique_ptr<Cirrane>(static_cast<Cirrane*>(plug.release()));
}

inline std::vector<double> Silence(size_t n)
{
    return std::vector<double>(n, 0.0);
}

#include "tests/support/TestHost.h"

// A host whose transport plays unless a test stops it.
struct PlayingHost
{
    PlayingHost(IEffectBase& plug, double sampleRate, int blockSize) : host(plug, sampleRate, blockSize)
    {
        host.AttachTransport(&transport);
    }

    TestTransport transport;  // outlives host, which detaches it
    TestHost host;
};
