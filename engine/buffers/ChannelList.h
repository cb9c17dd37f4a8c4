#pragma once

#include <vector>

#include "engine/buffers/TypedBuf.h"

// Ordered list of sample buffers, one per channel, owned by value.
using ChannelList = std::vector<TypedBuf<double>>;
