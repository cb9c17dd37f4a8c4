#pragma once

#include <memory>
#include <string>

class IEffectBase;

// What the host adapter or tool knows about where the plug-in's shipped files
// are. The platform layer looks for the marker "dummy.txt" there.
struct PlatformContext
{
    std::string resourceSearchPath;  // a folder: the bundle, the data folder, or next to the executable
};

// Constructs one instance under a process-wide recursive lock, so two
// instances are never constructed at the same time. Any thread.
std::unique_ptr<IEffectBase> CreateCirrane(const PlatformContext& platform);
