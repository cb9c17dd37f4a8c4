// The description the host reads says what the plug-in class is.
#include <gtest/gtest.h>

#include <string>

#include "engine/plugin/CreateCirrane.h"
#include "framework/ChannelConfig.h"
#include "framework/IEffectBase.h"
#include "host/aax/AaxDescription.h"

namespace
{
// Compares the constants a host reads from the description with what a freshly created plug-in
// object reports, so that a change made on one side alone fails. The name constants can hold
// several names, one per line, and the first must be the plug-in's own; without a newline the
// whole text is taken. A second test checks the table from channel counts to stem formats.
std::string FirstLine(const char* text)
{
    const std::string all = text;
    return all.substr(0, all.find('\n'));
}

TEST(AaxDescription, AgreesWithThePlugInClass)
{
    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_RESOURCES_DIR;
    const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    ASSERT_TRUE(plug);
    EXPECT_EQ(FirstLine(AaxDescription::kEffectNames), plug->EffectName());
    EXPECT_EQ(FirstLine(AaxDescription::kManufacturerNames), plug->ManufacturerName());
    EXPECT_EQ(AaxDescription::kProductId, plug->UniqueId());
    EXPECT_EQ(AaxDescription::kManufacturerId, plug->ManufacturerId());
    EXPECT_EQ(AaxDescription::kPackageVersion, static_cast<uint32_t>(plug->VendorVersion()));
    EXPECT_EQ(AaxDescription::kLatency, plug->LatencyFrames());
    const std::vector<ChannelConfig> described = ParseChannelString(AaxDescription::kChannels);
    // Stops here on a mismatch, since the loop indexes both lists; the order of the configurations
    // counts too.
    ASSERT_EQ(described.size(), plug->ChannelConfigs().size());
    for (size_t i = 0; i < described.size(); ++i)
    {
        EXPECT_EQ(described[i].inputs, plug->ChannelConfigs()[i].inputs);
        EXPECT_EQ(described[i].outputs, plug->ChannelConfigs()[i].outputs);
        EXPECT_EQ(described[i].sideChainInputs, plug->ChannelConfigs()[i].sideChainInputs);
    }
}

TEST(AaxDescription, StemFormatsByChannelCount)
{
    // For 1 to 8 channels the low 16 bits hold the count, as in 0x00080007 for 7. Counts outside
    // that range give 0xFF9C0000.
    const std::pair<int, uint32_t> cases[] = {{-1, 0xFF9C0000}, {0, 0xFF9C0000}, {1, 0x00000001}, {2, 0x00010002},
                                              {3, 0x00020003},  {4, 0x00040004}, {5, 0x00050005}, {6, 0x00060006},
                                              {7, 0x00080007},  {8, 0x000C0008}, {9, 0xFF9C0000}, {64, 0xFF9C0000}};
    for (auto [channels, format] : cases)
        EXPECT_EQ(AaxDescription::StemFormatForChannels(channels), format) << channels;
}
}  // namespace
