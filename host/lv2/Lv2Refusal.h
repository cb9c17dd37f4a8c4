#pragma once

#include <string>

#include "host/lv2/Lv2HostFeatures.h"

// Tells why instantiate returns null: through the host's log feature as an
// error when it offers one (with its map), else on stderr. Instantiate thread.
void ReportRefusal(const Lv2HostFeatures& host, const std::string& message);
