/*
 * Gathers what the host passes at instantiate into one struct. The feature list is walked to its
 * null end first, and the options are read only afterwards, since their keys and types need the
 * URID map, which may stand later in the list than the options do.
 */
#include "host/lv2/Lv2HostFeatures.h"

#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

namespace
{

// A positive block length from an Int or Long option, else 0.
int BlockLengthValue(const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType)
{
    if (option.value == nullptr)
        return 0;
    long long v = 0;
    if (option.type == intType && option.size == sizeof(int32_t))
        v = *static_cast<const int32_t*>(option.value);
    else if (option.type == longType && option.size == sizeof(int64_t))
        v = *static_cast<const int64_t*>(option.value);
    // A Long of 5000000000 gives 0, not a value wrapped by the narrowing.
    if (v <= 0 || v > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(v);
}

}  // namespace

Lv2HostFeatures ReadHostFeatures(const LV2_Feature* const* features)
{
    Lv2HostFeatures found;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
    {
        const LV2_Feature* f = features[i];
        if (f->URI == nullptr)
            continue;
        if (std::strcmp(f->URI, LV2_URID__map) == 0)
            found.map = static_cast<const LV2_URID_Map*>(f->data);
        else if (std::strcmp(f->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(f->data);
        else if (std::strcmp(f->URI, LV2_LOG__log) == 0)
            found.log = static_cast<const LV2_Log_Log*>(f->data);
        else if (std::strcmp(f->URI, LV2_WORKER__schedule) == 0)
            found.schedule = static_cast<const LV2_Worker_Schedule*>(f->data);
    }
    // A schedule without its function counts as no worker, so callers need only test the pointer.
    if (found.schedule != nullptr && found.schedule->schedule_work == nullptr)
        found.schedule = nullptr;
    // Option keys are URIDs: without the host's map they cannot be read.
    if (found.map == nullptr || found.map->map == nullptr || options == nullptr)
        return found;

    auto uri = [m = found.map](const char* text) { return m->map(m->handle, text); };
    const LV2_URID maxKey = uri(LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = uri(LV2_ATOM__Int);
    const LV2_URID longType = uri(LV2_ATOM__Long);
    // The array ends at an entry with key 0 and a null value; either one alone does not stop the
    // walk.
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o)
    {
        if (o->context != LV2_OPTIONS_INSTANCE)
            continue;
        // The last matching entry counts, even when it is unusable and sets the length back to 0.
        if (o->key == maxKey)
            found.maxBlockLength = BlockLengthValue(*o, intType, longType);
    }
    return found;
}
