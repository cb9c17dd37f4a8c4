#include "tests/host/lv2/Lv2TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/time/time.h>

Lv2TestFeatures::Lv2TestFeatures(bool withMap, int maxBlockLength)
{
    mMap.handle = this;
    mMap.map = &MapUri;
    mMapFeature = {LV2_URID__map, &mMap};
    mLog = {this, &LogPrintf, &LogVprintf};
    mLogFeature = {LV2_LOG__log, &mLog};
    if (withMap)
    {
        mList.push_back(&mMapFeature);
        mList.push_back(&mLogFeature);
    }
    if (withMap && maxBlockLength > 0)
    {
        mMaxBlockLength = maxBlockLength;
        mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                            Urid(LV2_ATOM__Int), &mMaxBlockLength});
        mOptions.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
        mOptionsFeature = {LV2_OPTIONS__options, mOptions.data()};
        mList.push_back(&mOptionsFeature);
    }
    mList.push_back(nullptr);
}

LV2_URID Lv2TestFeatures::Urid(const char* uri)
{
    auto [it, added] = mUrids.emplace(uri, static_cast<LV2_URID>(mUrids.size() + 1));
    return it->second;
}

LV2_URID Lv2TestFeatures::MapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2TestFeatures*>(handle)->Urid(uri);
}

int Lv2TestFeatures::LogPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = LogVprintf(handle, type, format, args);
    va_end(args);
    return n;
}

int Lv2TestFeatures::LogVprintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
{
    auto* self = static_cast<Lv2TestFeatures*>(handle);
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    std::string typeUri;
    for (const auto& [uri, urid] : self->mUrids)
        if (urid == type)
            typeUri = uri;
    self->logged.push_back(typeUri + ": " + text);
    return n;
}

TransportEvents::TransportEvents(Lv2TestFeatures& features) : mBuffer(8192)
{
    lv2_atom_forge_init(&mForge, features.Map());
    mPosition = features.Urid(LV2_TIME__Position);
    mSpeed = features.Urid(LV2_TIME__speed);
    mFrameKey = features.Urid(LV2_TIME__frame);
    mOther = features.Urid("urn:cirrane-test:other");
    Clear();
}

void TransportEvents::Clear()
{
    lv2_atom_forge_set_buffer(&mForge, mBuffer.data(), mBuffer.size());
    lv2_atom_forge_sequence_head(&mForge, &mFrame, 0);
}

void TransportEvents::AddPosition(int64_t at, float speed, int64_t framePosition)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mPosition);
    lv2_atom_forge_key(&mForge, mSpeed);
    lv2_atom_forge_float(&mForge, speed);
    if (framePosition >= 0)
    {
        lv2_atom_forge_key(&mForge, mFrameKey);
        lv2_atom_forge_long(&mForge, framePosition);
    }
    lv2_atom_forge_pop(&mForge, &object);
}

void TransportEvents::AddOther(int64_t at)
{
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(&mForge, at);
    lv2_atom_forge_object(&mForge, &object, 0, mOther);
    lv2_atom_forge_key(&mForge, mSpeed);
    lv2_atom_forge_float(&mForge, 0.0f);
    lv2_atom_forge_pop(&mForge, &object);
}

Lv2Driver::Lv2Driver(const LV2_Descriptor* descriptor, LV2_Handle handle, int inputs, TransportEvents* events)
    : mDescriptor(descriptor), mHandle(handle), mInputs(inputs), mEvents(events)
{
    mDescriptor->connect_port(mHandle, 0, &azimuth);
    mDescriptor->connect_port(mHandle, 1, &elevation);
    mDescriptor->connect_port(mHandle, 2, &sourceWidth);
    mDescriptor->connect_port(mHandle, 3, &gain);
    mDescriptor->connect_port(mHandle, 4, &enabled);
    mDescriptor->connect_port(mHandle, 5, &latency);
    mDescriptor->connect_port(mHandle, 6, mEvents != nullptr ? mEvents->Sequence() : nullptr);
}

Lv2Driver::~Lv2Driver()
{
    Deactivate();
}

void Lv2Driver::Activate()
{
    if (mDescriptor->activate != nullptr)
        mDescriptor->activate(mHandle);
    mActive = true;
}

void Lv2Driver::Deactivate()
{
    if (mActive && mDescriptor->deactivate != nullptr)
        mDescriptor->deactivate(mHandle);
    mActive = false;
}

namespace
{
// The host's real-time context: under RealtimeSanitizer, anything the run
// does that a real-time thread must not (allocate, lock but the base's mutex,
// wait, open files, make system calls) aborts the test.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#define CIRRANE_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef CIRRANE_NONBLOCKING
#define CIRRANE_NONBLOCKING
#endif
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunknown-warning-option"
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
void RunInRealtimeContext(const LV2_Descriptor* descriptor, LV2_Handle handle, uint32_t frames) CIRRANE_NONBLOCKING
{
    descriptor->run(handle, frames);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}  // namespace

void Lv2Driver::Run(const float* const* in, float* const* out, uint32_t frames)
{
    mDescriptor->connect_port(mHandle, 7, out[0]);
    mDescriptor->connect_port(mHandle, 8, out[1]);
    for (int i = 0; i < mInputs; ++i)
        mDescriptor->connect_port(mHandle, static_cast<uint32_t>(9 + i), const_cast<float*>(in[i]));
    RunInRealtimeContext(mDescriptor, mHandle, frames);
    if (mEvents != nullptr)
        mEvents->Clear();
}

std::vector<std::vector<float>> Lv2Driver::Render(const std::vector<std::vector<float>>& input,
                                                  const std::vector<int>& runs, int tail, bool inPlace)
{
    const size_t total = input[0].size() + static_cast<size_t>(tail);
    std::vector<std::vector<float>> in(static_cast<size_t>(mInputs), std::vector<float>(total, 0.0f));
    for (int c = 0; c < mInputs; ++c)
        std::copy(input[static_cast<size_t>(c)].begin(), input[static_cast<size_t>(c)].end(),
                  in[static_cast<size_t>(c)].begin());
    std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));
    if (inPlace)
    {
        // Input channel c and output channel c share one buffer.
        for (int c = 0; c < mInputs; ++c)
            out[static_cast<size_t>(c)] = in[static_cast<size_t>(c)];
    }
    size_t pos = 0;
    for (size_t k = 0; pos < total; ++k)
    {
        const size_t n = std::min(total - pos, static_cast<size_t>(runs[k % runs.size()]));
        if (beforeRun != nullptr)
            beforeRun(*this, static_cast<int64_t>(pos), beforeRunContext);
        const float* ins[2] = {};
        float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
        for (int c = 0; c < mInputs; ++c)
            ins[c] = (inPlace ? out[static_cast<size_t>(c)].data() : in[static_cast<size_t>(c)].data()) + pos;
        Run(ins, outs, static_cast<uint32_t>(n));
        pos += n;
    }
    return out;
}
