// Must build: the LV2 editor module sees the port numbers and the description.
#include "description/CirraneParameterSetup.h"
#include "host/lv2/Lv2Ports.h"

static_assert(kLv2ParamPorts == kCirraneUserParams);
