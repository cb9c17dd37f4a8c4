#pragma once

#include <memory>

#include "engine/plugin/CreateCirrane.h"

class IEffectBase;

// The plug-in the LV2 bundle wraps. The shipped bundle links the factory that
// makes the Cirrane instance; test bundles link their own. Instantiate thread.
std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext& platform);
