#pragma once

#include <cstdint>

// The host's view container, set by the host adapter: the host sees a press
// on a parameter control before the editor does.
class IHostViewContainer
{
public:
    enum Modifiers : uint32_t
    {
        kShift = 1,
        kControl = 2,
        kOption = 4,
        kCommand = 8,
        kRightButton = 16
    };

    virtual ~IHostViewContainer() = default;
    // paramId is the host's identifier ("1" for parameter 0). Returns 0 when
    // the host handled the click itself.
    virtual int32_t HandleParameterMouseDown(const char* paramId, uint32_t modifiers) = 0;
};
