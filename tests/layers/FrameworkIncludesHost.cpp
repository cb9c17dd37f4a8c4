// Must not build: the framework does not see a host adapter.
#include "host/lv2/Lv2Instance.h"
