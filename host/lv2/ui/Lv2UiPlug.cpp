/*
 * Keeps a parameter table for the editor without an audio engine. The three HostEdit methods pass
 * the editor's gestures and values to mTouch and mWrite, while PortEvent hands the host's values
 * to the base. ParameterChanged then refreshes whatever editor is attached.
 */
#include "host/lv2/ui/Lv2UiPlug.h"

#include "description/CirraneParameterSetup.h"
#include "host/lv2/Lv2Ports.h"

#include <mutex>

Lv2UiPlug::Lv2UiPlug(WritePort write, TouchPort touch)
    : IEffectBase(kLv2ParamPorts, kCirraneChannels, 1, kCirraneEffectName, kCirraneProductName,
                  kCirraneManufacturerName, 0, kCirraneUniqueId, kCirraneManufacturerId, 0, false,
                  ApiKind::kStandalone),
      mWrite(std::move(write)),
      mTouch(std::move(touch))
{
    SetUpCirraneParameters(*this);
}

void Lv2UiPlug::ParameterChanged(int index)
{
    // Held across both the lookup and the use of the editor, which is null while none is attached.
    std::lock_guard lock(Mutex());
    if (IEditorView* editor = Editor())
        editor->UpdateParameterDisplay(index, ParamAt(index)->Value(), false);
}

void Lv2UiPlug::BeginHostEdit(int index)
{
    if (mTouch && index >= 0 && index < kLv2ParamPorts)
        mTouch(static_cast<uint32_t>(index), true);
}

void Lv2UiPlug::SendHostEdit(int index, double)
{
    // The normalised argument goes unused: the port takes plain values, so the parameter must
    // already hold the edit.
    if (mWrite && index >= 0 && index < kLv2ParamPorts)
        mWrite(static_cast<uint32_t>(index), static_cast<float>(ParamAt(index)->Value()));
}

void Lv2UiPlug::EndHostEdit(int index)
{
    if (mTouch && index >= 0 && index < kLv2ParamPorts)
        mTouch(static_cast<uint32_t>(index), false);
}

void Lv2UiPlug::PortEvent(uint32_t port, float plain)
{
    if (port >= static_cast<uint32_t>(kLv2ParamPorts))
        return;
    IParam* param = ParamAt(static_cast<int>(port));
    // The host echoes our own writes: an unchanged value is not shown again.
    if (static_cast<float>(param->Value()) == plain)
        return;
    // The port's value is plain, but the base expects it normalised.
    SetParameterFromHost(static_cast<int>(port), param->ToNormalized(plain));
}
