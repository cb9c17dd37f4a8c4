// The bundle's entry point: the one exported symbol, lv2_descriptor, and the
// C callbacks that forward to Lv2Instance. No exception crosses into the host.

#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include "host/lv2/Lv2Instance.h"

#ifndef CIRRANE_LV2_URI_PREFIX
#error "CIRRANE_LV2_URI_PREFIX must name the bundle's URI prefix"
#endif

namespace
{

// The handle is the pointer Instantiate released, so the cast restores its original type.
Lv2Instance* AsInstance(LV2_Handle handle)
{
    return static_cast<Lv2Instance*>(handle);
}

// The input count is a template argument because LV2's instantiate signature has no place for it;
// each descriptor gets its own function.
template <int kInputs>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features)
{
    try
    {
        // Ownership passes to the host until Cleanup. If Create returns null, release gives null
        // too, which tells the host that instantiation failed.
        return Lv2Instance::Create(kInputs, rate, bundlePath, features, CIRRANE_LV2_URI_PREFIX).release();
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
    // LV2 gives this callback no return value, so a failure ends here unreported.
    try
    {
        AsInstance(handle)->Activate();
    }
    catch (...)
    {
    }
}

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

// Takes back the ownership given up in Instantiate; the handle is invalid afterwards.
void Cleanup(LV2_Handle handle)
{
    delete AsInstance(handle);
}

// The unnamed argument is LV2's flags word, which is not used.
LV2_State_Status Save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const* features)
{
    try
    {
        return AsInstance(handle)->Save(store, state, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const* features)
{
    try
    {
        return AsInstance(handle)->Restore(retrieve, state, features);
    }
    catch (...)
    {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

// The host calls this outside the audio thread; replies sent through respond come back to
// WorkResponse in the audio context.
LV2_Worker_Status Work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle responder,
                       uint32_t size, const void* data)
{
    try
    {
        return AsInstance(handle)->Work(respond, responder, size, data);
    }
    catch (...)
    {
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

LV2_Worker_Status WorkResponse(LV2_Handle handle, uint32_t size, const void* data)
{
    return AsInstance(handle)->WorkResponse(size, data);
}

const LV2_State_Interface kState = {Save, Restore};
// The null third entry is LV2's optional end_run callback.
const LV2_Worker_Interface kWorker = {Work, WorkResponse, nullptr};

const void* ExtensionData(const char* uri)
{
    // Guards strcmp, which must not be given null.
    if (uri == nullptr)
        return nullptr;
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &kState;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0)
        return &kWorker;
    // Null tells the host that the extension is not supported.
    return nullptr;
}

// The position is the index the host asks for: 0 is mono, 1 is stereo. The URIs are joined from
// string literals at compile time and must match those in the bundle's data files.
const LV2_Descriptor kDescriptors[] = {
    {CIRRANE_LV2_URI_PREFIX "mono", Instantiate<1>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
    {CIRRANE_LV2_URI_PREFIX "stereo", Instantiate<2>, ConnectPort, Activate, Run, Deactivate, Cleanup, ExtensionData},
};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // Hosts count up from 0 until they get null: here 0 and 1 give descriptors and 2 ends the
    // list.
    return index < sizeof(kDescriptors) / sizeof(kDescriptors[0]) ? &kDescriptors[index] : nullptr;
}
