/*
 * Looks the folder up in a mutex-guarded map of weak pointers, so the cache itself keeps no set
 * alive.
 */
#include "engine/hrtf/SharedHrtfSet.h"

#include <map>
#include <mutex>

#include "engine/hrtf/HrtfLoader.h"

namespace
{
struct SetCache
{
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<const HRTF>> sets;  // by folder
};

SetCache& Cache()
{
    static SetCache cache;
    return cache;
}
}

std::shared_ptr<const HRTF> AcquireHrtfSet(const std::string& folder)
{
    SetCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    std::erase_if(cache.sets, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<const HRTF>& slot = cache.sets[folder];
    if (std::shared_ptr<const HRTF> set = slot.lock())
        return set;
    // The lock is held while loading, so requests for other folders wait too.
    std::shared_ptr<const HRTF> set = LoadHrtfSet(folder.c_str());
    slot = set;
    return set;
}
