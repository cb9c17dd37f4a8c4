// Must not build: the description is plain data under the framework; it does
// not see the engine.
#include "engine/plugin/Cirrane.h"
