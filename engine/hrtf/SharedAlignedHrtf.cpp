#include "engine/hrtf/SharedAlignedHrtf.h"

#include <map>
#include <mutex>
#include <utility>

namespace
{
// What the process holds for one set. The set is watched, not held: an
// entry whose set is gone is dropped, even if a new set reuses its address.
struct SetEntry
{
    std::weak_ptr<const HRTF> set;
    std::shared_ptr<const DiffuseFieldEq1> equaliser;                              // kept while the set lives
    std::map<std::pair<double, bool>, std::weak_ptr<const AlignedHrtf1>> sources;  // by (rate, equaliser)
};

struct SourceCache
{
    std::mutex mutex;
    std::map<const HRTF*, SetEntry> sets;
};

SourceCache& Cache()
{
    static SourceCache cache;
    return cache;
}
}

std::shared_ptr<const AlignedHrtf1> AcquireAlignedHrtf(const std::shared_ptr<const HRTF>& set, double sampleRate,
                                                       bool diffuseEq)
{
    if (!set)
        return nullptr;
    SourceCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.sets, [](const auto& entry) { return entry.second.set.expired(); });
    SetEntry& entry = cache.sets[set.get()];
    if (entry.set.expired())
        entry = SetEntry{set, nullptr, {}};
    std::erase_if(entry.sources, [](const auto& source) { return source.second.expired(); });
    std::weak_ptr<const AlignedHrtf1>& slot = entry.sources[{sampleRate, diffuseEq}];
    if (std::shared_ptr<const AlignedHrtf1> source = slot.lock())
        return source;
    auto source = std::make_shared<const AlignedHrtf1>(*set, sampleRate, diffuseEq);
    if (source->Equaliser())
        entry.equaliser = source->Equaliser();
    slot = source;
    return source;
}
