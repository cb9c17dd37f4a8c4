// Must not build: DSP code does not see the plug-in base.
#include "framework/IEffectBase.h"
