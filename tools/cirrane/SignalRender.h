#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/cirrane/OfflineRenderer.h"

// Renders a mono signal given sample by sample (input(frame)) through the
// plug-in as `cirrane render` does, latency-compensated, and keeps both output
// channels from frame `keepFrom` on: [0] left, [1] right. For measurements.
std::vector<std::vector<double>> RenderSignal(IEffectBase& plug, const RenderSettings& settings, int sampleRate,
                                              int64_t frames, const std::function<double(int64_t)>& input,
                                              int64_t keepFrom);
