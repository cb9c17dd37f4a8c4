#pragma once

#include "description/CirraneDescription.h"

class IEffectBase;

// Sets up the user parameters in slots 0 to kCirraneUserParams - 1 of a base
// with at least that many from kCirraneParams; later slots stay as
// constructed. Construction thread.
void SetUpCirraneParameters(IEffectBase& plug);
