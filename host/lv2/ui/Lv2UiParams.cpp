#include "host/lv2/ui/Lv2UiParams.h"

#include "host/lv2/Lv2Ports.h"

Lv2UiParams::Lv2UiParams(WritePort write, TouchPort touch) : mWrite(std::move(write)), mTouch(std::move(touch)) {}

void Lv2UiParams::EditBegan(int index)
{
    if (mTouch)
        mTouch(static_cast<uint32_t>(index), true);
}

void Lv2UiParams::EditChanged(int index, double plain, double)
{
    if (mWrite)
        mWrite(static_cast<uint32_t>(index), static_cast<float>(plain));
}

void Lv2UiParams::EditEnded(int index)
{
    if (mTouch)
        mTouch(static_cast<uint32_t>(index), false);
}

void Lv2UiParams::PortEvent(uint32_t port, float plain)
{
    if (port >= static_cast<uint32_t>(kLv2ParamPorts))
        return;
    // The host echoes our own writes as floats: an unchanged value is not shown again.
    if (static_cast<float>(Value(static_cast<int>(port))) == plain)
        return;
    SetFromOutside(static_cast<int>(port), plain);
}
