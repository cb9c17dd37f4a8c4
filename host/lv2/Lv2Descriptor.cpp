// The bundle's entry point: the one exported symbol, lv2_descriptor, and the
// C callbacks that forward to Lv2Instance. No exception crosses into the host.

#include <lv2/core/lv2.h>

#include "host/lv2/Lv2Instance.h"

#ifndef CIRRANE_LV2_URI_PREFIX
#error "CIRRANE_LV2_URI_PREFIX must name the bundle's URI prefix"
#endif

namespace
{

Lv2Instance* AsInstance(LV2_Handle handle)
{
    return static_cast<Lv2Instance*>(handle);
}

// The input count is a template argument because the descriptor holds a plain function pointer
// with no room for extra data. The host owns the released instance until Cleanup; null tells it
// that creation failed.
template <int kInputs>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    try
    {
        return Lv2Instance::Create(kInputs, rate, bundlePath, features).release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data)
{
    AsInstance(handle)->ConnectPort(port, data);
}

void Activate(LV2_Handle handle)
{
    try
    {
        AsInstance(handle)->Activate();
    }
    catch (...)
    {
    }
}

// An exception ends this block early, and the host can still call again for the next one.
void Run(LV2_Handle handle, uint32_t frames)
{
    try
    {
        AsInstance(handle)->Run(frames);
    }
    catch (...)
    {
    }
}

void Deactivate(LV2_Handle handle)
{
    AsInstance(handle)->Deactivate();
}

// Balances the release in Instantiate; the handle is invalid afterwards.
void Cleanup(LV2_Handle handle)
{
    delete AsInstance(handle);
}

const void* ExtensionData(const char*)
{
    return nullptr;
}

// The position here is the index the host asks for: 0 is mono, 1 is stereo. The prefix must be a
// string literal, since it is joined to the suffix at compile time.
const LV2_Descriptor kDescriptors[] = {
    {CIRRANE_LV2_URI_PREFIX "mono", Instantiate<1>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {CIRRANE_LV2_URI_PREFIX "stereo", Instantiate<2>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
};

}  // namespace

// Hosts count up from 0 until they get null, here at index 2.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index < sizeof(kDescriptors) / sizeof(kDescriptors[0]) ? &kDescriptors[index] : nullptr;
}
