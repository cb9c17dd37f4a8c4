#pragma once

#include "description/CirraneDescription.h"

class IEffectBase;
class IParam;

// Sets up the user parameters in slots 0 to kCirraneUserParams - 1 of a base
// with at least that many from kCirraneParams; later slots stay as
// constructed. Construction thread.
void SetUpCirraneParameters(IEffectBase& plug);
// Sets up param as user parameter index (0 to kCirraneUserParams - 1), for a
// parameter table apart from the plug-in.
void SetUpCirraneParameter(int index, IParam& param);
