#pragma once

#include <cstdint>

#include "CirraneVersion.h"
#include "framework/MakeFourCC.h"

class AAX_ICollection;

// What the plug-in tells an AAX host about itself. The names, IDs, version,
// layouts and latency are the plug-in class's; the host test checks that the
// two agree.
namespace AaxDescription
{
inline constexpr const char* kEffectNames = "OV Cirrane\nOV Cirrane";      // newline-separated
inline constexpr const char* kManufacturerNames = "Ovrenta\nOvrenta\nOvrenta";
inline constexpr uint32_t kCategory = 512;                                // sound field: panners
inline constexpr const char* kChannels = "1-2-0 2-2-0";                   // I-O-S per layout
inline constexpr uint32_t kManufacturerId = MakeFourCC("Ovta");
inline constexpr uint32_t kProductId = MakeFourCC("z0de");
inline constexpr int kMaxLayouts = 2;
inline constexpr uint32_t kNativeIds[kMaxLayouts] = {MakeFourCC("EFN1"), MakeFourCC("EFN2")};
inline constexpr uint32_t kAudioSuiteIds[kMaxLayouts] = {MakeFourCC("EFA1"), MakeFourCC("EFA2")};
inline constexpr uint32_t kNoId = MakeFourCC("none");
inline constexpr int32_t kLatency = 1024;                                  // frames, before the first render call
inline constexpr uint32_t kPackageVersion = kCirraneVendorVersion;
inline constexpr const char* kInputMidiName = "OV Cirrane Midi";
inline constexpr const char* kTransportNodeName = "Transport";

// Stem format of a main bus with this many channels; none above 8 or at 0.
uint32_t StemFormatForChannels(int channels);
}  // namespace AaxDescription

// Describes the effect on the host's collection (the SDK's registration calls
// it from ACFRegisterPlugin). Every call's result is OR-ed into the return
// value; any non-zero value means the host registers nothing.
int32_t GetEffectDescriptions(AAX_ICollection* collection);
