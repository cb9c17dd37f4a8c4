// Instances as the host creates and initialises them: the parameters the
// host sees, their displays, and the host's parameter updates.
#include <gtest/gtest.h>

#include <memory>

#include "description/CirraneDescription.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/Signals.h"

namespace
{
// Layout 0 is mono in and 1 is stereo in, so the input count is layout + 1; the output is stereo
// for both.
struct InstanceCase
{
    int layout;
    float rate;
};

// Holds nothing of its own; it lets each TEST_P below run once for every case of the
// INSTANTIATE_TEST_SUITE_P list.
class AaxInstances : public testing::TestWithParam<InstanceCase>
{
};

TEST_P(AaxInstances, RegisterTheBypassAndTheSixParameters)
{
    AaxInstance instance(GetParam().layout, GetParam().rate);
    AAX_IACFEffectParameters& fx = instance.Effect();
    // The order matters: the position in this list is the index the host asks by, with the bypass
    // at 0, and expected below runs in step with it.
    const std::vector<std::string> ids{"MasterBypassID", "1", "2", "3", "4", "5", "6"};
    EXPECT_EQ(instance.Controller().Registered(), ids);
    int32_t count = 0;
    fx.GetNumberOfParameters(&count);
    // ASSERT, because count bounds the loop below: a larger one would read past the ends of ids
    // and expected.
    ASSERT_EQ(count, 7);
    HostString text;
    fx.GetMasterBypassParameter(&text);
    EXPECT_EQ(text.mText, "MasterBypassID");

    struct Expected
    {
        const char* name;
        int32_t steps;
        const char* display;  // of the default value
    };
    // The switches have 2 steps and the continuous parameters 128. The trailing space in the
    // Azimuth, Elevation and SourceWidth displays is part of the text, while Gain has its unit
    // with no space.
    const Expected expected[] = {
        {"Master Bypass", 2, "on"},    {"Azimuth", 128, "0.00 "}, {"Elevation", 128, "0.00 "},
        {"SourceWidth", 128, "1.00 "}, {"Gain", 128, "0.00dB"},   {"Quality", 2, "High"},
        {"Diffuse EQ", 2, "On"},
    };
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        fx.GetParameterIDFromIndex(i, &text);
        EXPECT_EQ(text.mText, ids[static_cast<size_t>(i)]);
        const char* id = ids[static_cast<size_t>(i)].c_str();
        fx.GetParameterName(id, &text);
        EXPECT_EQ(text.mText, expected[i].name);
        int32_t steps = 0;
        fx.GetParameterNumberOfSteps(id, &steps);
        EXPECT_EQ(steps, expected[i].steps);
        EXPECT_EQ(instance.ValueString(id), expected[i].display);
        AAX_CBoolean automatable = false;
        fx.GetParameterIsAutomatable(id, &automatable);
        EXPECT_TRUE(automatable);
    }
}

// At initialisation and again at each Quality switch from the host (its main
// thread, not a render call): each time the latency an in-process instance
// prepared as the adapter prepares it reports at that quality; Classic the
// first versions' 1024 frames.
TEST_P(AaxInstances, ReportTheLatencyToTheControllerAndFollowQualitySwitches)
{
    AaxInstance instance(GetParam().layout, GetParam().rate);
    EXPECT_EQ(instance.Inputs(), GetParam().layout + 1);
    EXPECT_EQ(instance.Outputs(), 2);
    // Declared before the driver that works on it, so it is destroyed after it.
    const std::unique_ptr<IEffectBase> reference = CreateCirrane(PlatformContext{});
    IEffectDriver driver(*reference, ApiKind::kAax);
    driver.Prepare(GetParam().rate, 1024, instance.Inputs(), 2);
    EXPECT_EQ(instance.ReportedLatency(), driver.LatencyFrames()) << "at initialisation, High";
    // The instance starts at High, so each of the three steps is a real switch, and the last shows
    // that Classic can be entered a second time.
    for (const double quality : {0.0, 1.0, 0.0})
    {
        SCOPED_TRACE(quality);
        ASSERT_EQ(instance.Update("5", quality), AAX_SUCCESS);
        // Quality's plain values 0 and 1 are also its positions, so the same number serves the
        // host's update and the driver.
        driver.SetParameter(CirraneParam::kQuality, quality);
        EXPECT_EQ(instance.ReportedLatency(), driver.LatencyFrames());
        // A fixed number besides the comparison, which would also pass if instance and reference
        // were wrong in the same way. It holds at every rate of the list.
        if (quality == 0.0)
        {
            EXPECT_EQ(instance.ReportedLatency(), 1024);
        }
    }
}

// The switches show their values' names at the host's positions 0 and 1.
TEST(AaxParameterUpdates, QualityAndDiffuseEqShowTheirValuesNames)
{
    AaxInstance instance(0, 48000.0f);
    const struct
    {
        const char* id;
        const char* off;
        const char* on;
    } cases[] = {{"5", "Classic", "High"}, {"6", "Off", "On"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // Off comes first because both switches start at their on value; each update is then a
        // change.
        ASSERT_EQ(instance.Update(c.id, 0.0), AAX_SUCCESS);
        EXPECT_EQ(instance.ValueString(c.id), c.off);
        ASSERT_EQ(instance.Update(c.id, 1.0), AAX_SUCCESS);
        EXPECT_EQ(instance.ValueString(c.id), c.on);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, AaxInstances,
                         testing::Values(InstanceCase{0, 44100.0f}, InstanceCase{1, 44100.0f},
                                         InstanceCase{0, 48000.0f}, InstanceCase{1, 48000.0f},
                                         InstanceCase{0, 96000.0f}, InstanceCase{1, 96000.0f}),
                         [](const testing::TestParamInfo<InstanceCase>& info) {
                             // Test names may hold only letters, digits and underscores. Casting
                             // the rate to int gives Mono44100, where to_string of the float would
                             // add a decimal point.
                             return std::string(info.param.layout == 0 ? "Mono" : "Stereo") +
                                    std::to_string(static_cast<int>(info.param.rate));
                         });

TEST(AaxParameterUpdates, SourceWidthAtHalfIs45Point5AndTheOutputFollows)
{
    const std::vector<std::vector<float>> in{Impulse<float>(8192, 3000)};
    AaxInstance narrow(0, 44100.0f);
    AaxInstance wide(0, 44100.0f);
    // With the source on the right, output 0 is the far ear, the one whose delay a wider head
    // lengthens. narrow keeps the default width of 1.00.
    for (AaxInstance* instance : {&narrow, &wide})
        ASSERT_EQ(instance->Update("1", 0.75), AAX_SUCCESS);  // Azimuth 90
    ASSERT_EQ(wide.Update("3", 0.5), AAX_SUCCESS);
    EXPECT_EQ(wide.ValueString("3"), "45.50 ");
    const auto a = narrow.RenderSignal(in, Fixed(1024));
    const auto b = wide.RenderSignal(in, Fixed(1024));
    // A wider head: the far ear hears the click later than with the narrow one.
    EXPECT_GT(FirstAbove(b[0], 1e-6f), FirstAbove(a[0], 1e-6f));
}

// Tries the id just past the last parameter and an empty one. Both must return the same error and
// leave the first four parameters at their default displays.
TEST(AaxParameterUpdates, AnUnregisteredIdentifierChangesNothing)
{
    AaxInstance instance(1, 48000.0f);
    EXPECT_EQ(instance.Update("7", 0.3), -20001);
    EXPECT_EQ(instance.Update("", 0.3), -20001);
    for (const char* id : {"1", "2", "3", "4"})
        EXPECT_EQ(instance.ValueString(id), id[0] == '3' ? "1.00 " : (id[0] == '4' ? "0.00dB" : "0.00 "));
}

TEST(AaxParameterUpdates, TheHostSeesItsOwnValuesBack)
{
    AaxInstance instance(0, 44100.0f);
    ASSERT_EQ(instance.Update("4", 0.25), AAX_SUCCESS);
    EXPECT_EQ(instance.ValueString("4"), "-6.00dB");
    double normalized = -1.0;
    instance.Effect().GetParameterNormalizedValue("4", &normalized);
    EXPECT_DOUBLE_EQ(normalized, 0.25);
    // Elevation's middle position is -25, not 0. This only converts text and sets nothing; the
    // tolerance allows for rounding on the way through the text and back.
    EXPECT_NEAR(Normalized(instance, "2", -25.0), 0.5, 1e-9);
}
}  // namespace

namespace
{
// The display tells whether the effect is on, not whether the bypass is: the default reads "on",
// and position 1 reads "bypass".
TEST(AaxParameterUpdates, TheBypassShowsOnUntilBypassed)
{
    AaxInstance instance(0, 44100.0f);
    EXPECT_EQ(instance.ValueString("MasterBypassID"), "on");
    ASSERT_EQ(instance.Update("MasterBypassID", 1.0), AAX_SUCCESS);
    EXPECT_EQ(instance.ValueString("MasterBypassID"), "bypass");
}
}  // namespace
