// Must not build: the framework does not see the engine.
#include "engine/plugin/Cirrane.h"
