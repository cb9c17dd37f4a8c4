// The editor module's entry point: the one exported symbol, lv2ui_descriptor,
// and the C callbacks that forward to Lv2UiInstance. No exception crosses
// into the host.

#include <lv2/ui/ui.h>

#include <cstring>

#include "host/lv2/ui/Lv2UiInstance.h"

#ifndef CIRRANE_LV2_URI_PREFIX
#error "CIRRANE_LV2_URI_PREFIX must name the bundle's URI prefix"
#endif

namespace
{
Lv2UiInstance* AsInstance(LV2UI_Handle handle)
{
    return static_cast<Lv2UiInstance*>(handle);
}

// Ownership leaves as a bare handle through release(), and Cleanup is what deletes it. A null from
// Create and an exception both reach the host as a null handle, which in LV2 means that no UI was
// made.
LV2UI_Handle Instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features)
{
    try
    {
        return Lv2UiInstance::Create(pluginUri, bundlePath, write, controller, widget, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void Cleanup(LV2UI_Handle handle)
{
    delete AsInstance(handle);
}

void PortEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    try
    {
        // An exception loses this one event; the callback returns void, so the host is not told.
        AsInstance(handle)->PortEvent(port, size, format, buffer);
    }
    catch (...)
    {
    }
}

int Idle(LV2UI_Handle handle)
{
    try
    {
        return AsInstance(handle)->Idle();
    }
    catch (...)
    {
        // Nonzero is also the answer for a window that is gone, so a throwing editor ends the
        // host's idle calls.
        return 1;
    }
}

int Show(LV2UI_Handle handle)
{
    try
    {
        return AsInstance(handle)->Show();
    }
    catch (...)
    {
        return 1;
    }
}

int Hide(LV2UI_Handle handle)
{
    return AsInstance(handle)->Hide();
}

const LV2UI_Idle_Interface kIdle = {Idle};
const LV2UI_Show_Interface kShow = {Show, Hide};

// The host casts the result to the struct that belongs to the URI. Both structs have static
// storage, so the pointers outlive this call; null means the interface is not offered.
const void* ExtensionData(const char* uri)
{
    if (!uri)
        return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &kIdle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0)
        return &kShow;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {CIRRANE_LV2_URI_PREFIX "ui", Instantiate, Cleanup, PortEvent, ExtensionData};
}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    // Hosts count up from 0 until they get null, so index 1 ends the list.
    return index == 0 ? &kDescriptor : nullptr;
}
