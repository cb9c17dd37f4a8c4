#pragma once

#include <string>

#include "framework/StateBuffer.h"

// A named saved state. Empty and uninitialised until FillPresets takes it.
struct PresetSlot
{
    static constexpr int kMaxNameLength = 255;

    bool initialized = false;
    std::string name = "empty";
    StateBuffer state;
};
