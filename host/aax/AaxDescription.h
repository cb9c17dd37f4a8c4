#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "description/CirraneDescription.h"
#include "framework/MakeFourCC.h"

class AAX_ICollection;

// What the plug-in tells an AAX host about itself. The names, IDs, version and
// layouts are the description's, the latency the plug-in class's; the host
// test checks that the two agree.
namespace AaxDescription
{
// count copies of text, newline-separated, as one terminated string.
template <int count, size_t length>
constexpr std::array<char, count * length> RepeatedLines(const char (&text)[length])
{
    std::array<char, count * length> lines{};
    for (int copy = 0; copy < count; ++copy)
    {
        for (size_t c = 0; c + 1 < length; ++c)
            lines[copy * length + c] = text[c];
        lines[copy * length + length - 1] = copy + 1 < count ? '\n' : '\0';
    }
    return lines;
}

// first followed by second, as one terminated string.
template <size_t firstLength, size_t secondLength>
constexpr std::array<char, firstLength + secondLength - 1> Joined(const char (&first)[firstLength],
                                                                  const char (&second)[secondLength])
{
    std::array<char, firstLength + secondLength - 1> joined{};
    for (size_t c = 0; c + 1 < firstLength; ++c)
        joined[c] = first[c];
    for (size_t c = 0; c < secondLength; ++c)
        joined[firstLength - 1 + c] = second[c];
    return joined;
}

// One effect and package name per layout; the manufacturer's name three times.
inline constexpr auto kEffectNameLines = RepeatedLines<2>(kCirraneEffectName);
inline constexpr auto kManufacturerNameLines = RepeatedLines<3>(kCirraneManufacturerName);
inline constexpr auto kInputMidiNameText = Joined(kCirraneEffectName, " Midi");

inline constexpr const char* kEffectNames = kEffectNameLines.data();  // newline-separated
inline constexpr const char* kManufacturerNames = kManufacturerNameLines.data();
inline constexpr uint32_t kCategory = 512;                  // sound field: panners
inline constexpr const char* kChannels = kCirraneChannels;  // I-O-S per layout
inline constexpr uint32_t kManufacturerId = kCirraneManufacturerId;
inline constexpr uint32_t kProductId = kCirraneUniqueId;
inline constexpr int kMaxLayouts = 2;
inline constexpr uint32_t kNativeIds[kMaxLayouts] = {MakeFourCC("EFN1"), MakeFourCC("EFN2")};
inline constexpr uint32_t kAudioSuiteIds[kMaxLayouts] = {MakeFourCC("EFA1"), MakeFourCC("EFA2")};
inline constexpr uint32_t kNoId = MakeFourCC("none");
inline constexpr int32_t kLatency = 1024;  // frames, before the first render call
inline constexpr uint32_t kPackageVersion = kCirraneVendorVersion;
inline constexpr const char* kInputMidiName = kInputMidiNameText.data();
inline constexpr const char* kTransportNodeName = "Transport";

// Stem format of a main bus with this many channels; none above 8 or at 0.
uint32_t StemFormatForChannels(int channels);
}  // namespace AaxDescription

// Describes the effect on the host's collection (the SDK's registration calls
// it from ACFRegisterPlugin). Every call's result is OR-ed into the return
// value; any non-zero value means the host registers nothing.
int32_t GetEffectDescriptions(AAX_ICollection* collection);
