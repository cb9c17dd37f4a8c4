#pragma once

#include <memory>
#include <string>

#include "engine/plugin/CreateCirrane.h"

class IEffectBase;

// The plug-in the LV2 bundle wraps. The shipped bundle links the factory that
// makes the Cirrane instance; test bundles link their own. Null, with a
// one-line reason in refusal, when the instance could not render what it
// should (its HRTF set is missing or incomplete). Instantiate thread.
std::unique_ptr<IEffectBase> CreateLv2Plugin(const PlatformContext& platform, std::string& refusal);
