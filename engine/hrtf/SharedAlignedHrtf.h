#pragma once

#include <memory>

#include "engine/hrtf/AlignedHrtf1.h"
#include "engine/hrtf/Hrtf.h"

// The aligned responses of one set at one host rate, with or without the
// diffuse-field equaliser, are the same for every instance: the process keeps
// one copy per (set, rate, equaliser) while anyone holds it, freed with the
// last holder. The equaliser of a set is kept for as long as the set is, so
// that a change of rate does not compute it again. Main thread or worker,
// never the audio thread (building takes tens of milliseconds); thread-safe;
// concurrent first requests build once. A null set gives null.
std::shared_ptr<const AlignedHrtf1> AcquireAlignedHrtf(const std::shared_ptr<const HRTF>& set, double sampleRate,
                                                       bool diffuseEq);
