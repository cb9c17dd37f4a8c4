#pragma once

#include "description/CirraneParamTable.h"

#include <cstdint>
#include <functional>

// The plug-in's parameters as the LV2 editor sees them: the parameter table
// and the ports, without the plug-in. The editor's changes go out as port
// writes of plain values, its gestures as touch on/off; the host's port events
// show on the editor. UI thread.
class Lv2UiParams : public CirraneParamTable
{
public:
    using WritePort = std::function<void(uint32_t port, float plain)>;
    // May be empty: the host offers no ui:touch.
    using TouchPort = std::function<void(uint32_t port, bool grabbed)>;

    Lv2UiParams(WritePort write, TouchPort touch);

    // A parameter port's value from the host (plain); other ports are ignored,
    // and so is the echo of the editor's own write.
    void PortEvent(uint32_t port, float plain);

private:
    void EditBegan(int index) override;
    void EditChanged(int index, double plain, double normalized) override;
    void EditEnded(int index) override;

    WritePort mWrite;
    TouchPort mTouch;
};
