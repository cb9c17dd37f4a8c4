// Must not build: the LV2 editor module reaches the plug-in only through its
// ports and the description, never through the engine.
#include "engine/plugin/CirraneParameters.h"
