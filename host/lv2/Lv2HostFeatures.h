#pragma once

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

// What the host offers at instantiate. Every feature is optional: offline
// tools may pass none at all.
struct Lv2HostFeatures
{
    const LV2_URID_Map* map = nullptr;
    int maxBlockLength = 0;  // frames; 0 when the host did not say
    const LV2_Log_Log* log = nullptr;
    const LV2_Worker_Schedule* schedule = nullptr;  // null: the host has no worker
};

// Instantiate thread. features may be null.
Lv2HostFeatures ReadHostFeatures(const LV2_Feature* const* features);
