#pragma once

#include <memory>
#include <string>

#include "engine/hrtf/Hrtf.h"

// The measured set never changes once loaded, so the process keeps one
// read-only copy per data folder: instances reading the same folder share it,
// and it is freed with the last of them. Main thread, may allocate and read
// files; concurrent first requests for one folder load it once.
std::shared_ptr<const HRTF> AcquireHrtfSet(const std::string& folder);
