#pragma once

// The parameter table and its set-up live in the description layer; the
// engine's own readers (the command-line tool) keep this name for them.
#include "description/CirraneParameterSetup.h"
