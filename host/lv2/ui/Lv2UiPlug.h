#pragma once

#include "framework/IEffectBase.h"

#include <cstdint>
#include <functional>

// The plug-in as the LV2 editor sees it: a base with the plug-in's parameter
// table and no engine. The editor's changes go out as port writes of plain
// values, its gestures as touch on/off; the host's port events come in through
// the base's host-update path and show on the editor. UI thread.
class Lv2UiPlug : public IEffectBase
{
public:
    using WritePort = std::function<void(uint32_t port, float plain)>;
    // May be empty: the host offers no ui:touch.
    using TouchPort = std::function<void(uint32_t port, bool grabbed)>;

    Lv2UiPlug(WritePort write, TouchPort touch);

    void ParameterChanged(int index) override;
    void BeginHostEdit(int index) override;
    void SendHostEdit(int index, double normalized) override;
    void EndHostEdit(int index) override;

    // A parameter port's value from the host (plain); other ports are ignored.
    void PortEvent(uint32_t port, float plain);

private:
    WritePort mWrite;
    TouchPort mTouch;
};
