// The bundle's factory presets as a host finds them through Debian's lilv:
// listed for both plug-ins, each port value as the preset's name promises,
// and, restored onto an instance, heard where the name says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include "description/CirraneDescription.h"
#include "tests/host/lv2/LilvHost.h"
#include "tests/support/Signals.h"

namespace
{

const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
constexpr double kRate = 48000.0;
constexpr int kLatency = 2048;
constexpr char kRdfsLabel[] = "http://www.w3.org/2000/01/rdf-schema#label";

enum class Heard
{
    kLeft,
    kRight,
    kMiddle  // both ears alike: in front, behind or overhead
};

struct PresetCase
{
    const char* name;
    const char* label;
    // Plain values in parameter order: Azimuth, Elevation, SourceWidth, Gain, Quality, Diffuse EQ.
    float values[kCirraneUserParams];
    Heard heard;
};

// Directions in the plug-in's convention: Azimuth 0 behind, 90 right, 180 in
// front; Elevation -90 overhead.
const PresetCase kPresets[] = {
    {"front", "Front", {180.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, Heard::kMiddle},
    {"left", "Left", {-90.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, Heard::kLeft},
    {"right", "Right", {90.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, Heard::kRight},
    {"behind", "Behind", {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, Heard::kMiddle},
    {"above", "Above", {180.0f, -90.0f, 1.0f, 0.0f, 1.0f, 1.0f}, Heard::kMiddle},
    {"wide", "Wide", {135.0f, 0.0f, 90.0f, 0.0f, 1.0f, 1.0f}, Heard::kRight},
};

std::string PluginUri(bool mono)
{
    return std::string(CIRRANE_LV2_URI_PREFIX) + (mono ? "mono" : "stereo");
}

// What a restore hands the host for each port, and the instance's port memory set from it.
struct Restored
{
    Lv2Driver* driver = nullptr;
    LV2_URID floatType = 0, doubleType = 0;
    std::map<std::string, double> values;
    std::vector<std::string> refused;
};

void SetPortValue(const char* symbol, void* context, const void* value, uint32_t size, uint32_t type)
{
    auto* r = static_cast<Restored*>(context);
    double v = NAN;
    if (type == r->floatType && size == sizeof(float))
        v = *static_cast<const float*>(value);
    else if (type == r->doubleType && size == sizeof(double))
        v = *static_cast<const double*>(value);
    int index = -1;
    for (int i = 0; i < kCirraneUserParams; ++i)
        if (std::strcmp(kCirraneParams[i].symbol, symbol) == 0)
            index = i;
    if (index < 0 || std::isnan(v))
    {
        r->refused.emplace_back(symbol);
        return;
    }
    r->values[symbol] = v;
    *r->driver->Param(index) = static_cast<float>(v);
}

double Rms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// Frames by which the right ear's response to a click leads the left's.
int RightEarLead(const std::vector<std::vector<float>>& out)
{
    return PeakIndex(out[0]) - PeakIndex(out[1]);
}

class Lv2Presets : public testing::TestWithParam<bool>
{
protected:
    bool Mono() const { return GetParam(); }

    // Restores the named preset onto a fresh instance through lilv; the
    // instance then holds the preset in its ports (the plug-in has no state
    // beyond them).
    Restored Restore(HostedPlugin& instance, const char* name)
    {
        Restored r;
        r.driver = &instance.Driver();
        r.floatType = instance.features.Urid(LV2_ATOM__Float);
        r.doubleType = instance.features.Urid(LV2_ATOM__Double);
        const std::string uri = PluginUri(Mono()) + "/presets/" + name;
        LilvNode* preset = lilv_new_uri(mBundle.World(), uri.c_str());
        // The count of files newly read: presets.ttl the first time, none after.
        EXPECT_GE(lilv_world_load_resource(mBundle.World(), preset), 0) << uri;
        LilvState* state = lilv_state_new_from_world(mBundle.World(), instance.features.Map(), preset);
        lilv_node_free(preset);
        EXPECT_NE(state, nullptr) << uri;
        if (state == nullptr)
            return r;
        EXPECT_STREQ(lilv_node_as_uri(lilv_state_get_plugin_uri(state)), PluginUri(Mono()).c_str());
        EXPECT_EQ(lilv_state_get_num_properties(state), 0u) << "port values only";
        lilv_state_restore(state, nullptr, &SetPortValue, &r, 0, nullptr);
        lilv_state_free(state);
        return r;
    }

    std::vector<std::vector<float>> Render(HostedPlugin& instance, const std::vector<float>& input)
    {
        std::vector<std::vector<float>> in(Mono() ? 1 : 2, input);
        return instance.Driver().Render(in, {512}, kLatency);
    }

    LilvBundle mBundle{kBundle};
};

TEST_P(Lv2Presets, TheBundleListsEachPresetWithItsLabel)
{
    const LilvPlugin* plugin = mBundle.Plugin(PluginUri(Mono()));
    ASSERT_NE(plugin, nullptr);
    LilvNodes* presets = lilv_plugin_get_related(plugin, mBundle.Node(LV2_PRESETS__Preset));
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(lilv_nodes_size(presets), std::size(kPresets));
    for (const PresetCase& c : kPresets)
    {
        SCOPED_TRACE(c.name);
        LilvNode* uri = lilv_new_uri(mBundle.World(), (PluginUri(Mono()) + "/presets/" + c.name).c_str());
        EXPECT_TRUE(lilv_nodes_contains(presets, uri));
        lilv_world_load_resource(mBundle.World(), uri);
        LilvNode* label = lilv_world_get(mBundle.World(), uri, mBundle.Node(kRdfsLabel), nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(lilv_node_as_string(label), c.label);
        lilv_node_free(label);
        lilv_node_free(uri);
    }
    lilv_nodes_free(presets);
}

TEST_P(Lv2Presets, RestoringOneSetsEveryParameterPort)
{
    for (const PresetCase& c : kPresets)
    {
        SCOPED_TRACE(c.name);
        HostedPlugin instance(mBundle, PluginUri(Mono()), kRate);
        ASSERT_TRUE(instance.Ok());
        const Restored r = Restore(instance, c.name);
        EXPECT_TRUE(r.refused.empty()) << "not a float parameter port: " << r.refused.front();
        // The first versions' parameters, the direction and the gain; the
        // rendering stays as the session chose it.
        int firstVersions = 0;
        while (firstVersions < kCirraneUserParams && !kCirraneParams[firstVersions].hasOlderValue)
            ++firstVersions;
        EXPECT_EQ(r.values.size(), static_cast<size_t>(firstVersions));
        for (int i = 0; i < firstVersions; ++i)
        {
            const auto found = r.values.find(kCirraneParams[i].symbol);
            ASSERT_NE(found, r.values.end()) << kCirraneParams[i].symbol;
            EXPECT_EQ(found->second, c.values[i]) << kCirraneParams[i].symbol;
            EXPECT_EQ(*instance.Driver().Param(i), c.values[i]) << kCirraneParams[i].symbol;
        }
    }
}

// Noise through each restored preset: louder on the named side, or the same
// in both ears for the directions on the middle line, which still differ from
// one another in colour.
TEST_P(Lv2Presets, EachIsHeardWhereItsNameSays)
{
    const std::vector<float> noise = WhiteNoise<float>(24000, 5, 0.3);
    const size_t settled = kLatency + 4096;
    std::map<std::string, std::vector<std::vector<float>>> middle;
    for (const PresetCase& c : kPresets)
    {
        SCOPED_TRACE(c.name);
        HostedPlugin instance(mBundle, PluginUri(Mono()), kRate);
        ASSERT_TRUE(instance.Ok());
        Restore(instance, c.name);
        const auto out = Render(instance, noise);
        const double left = Rms(out[0], settled), right = Rms(out[1], settled);
        ASSERT_GT(left + right, 0.05) << "the preset plays";
        switch (c.heard)
        {
        case Heard::kLeft: EXPECT_GT(left, 1.5 * right); break;
        case Heard::kRight: EXPECT_GT(right, 1.5 * left); break;
        case Heard::kMiddle:
            EXPECT_NEAR(left / right, 1.0, 0.01);
            middle[c.name] = out;
            break;
        }
    }
    ASSERT_EQ(middle.size(), 3u);
    for (const auto& [a, outA] : middle)
        for (const auto& [b, outB] : middle)
            if (a < b)
            {
                EXPECT_GT(MaxAbsDiff(outA[0], outB[0], settled), 0.05) << a << " and " << b << " sound alike";
            }
}

// The wide preset's head model is the widest: the near ear's lead over the far
// one is several times what the natural head gives in the same direction.
TEST_P(Lv2Presets, WideSpreadsTheEarsFurtherApartThanTheNaturalHead)
{
    const std::vector<float> click = Impulse<float>(8000, 4000, 0.5);
    HostedPlugin wide(mBundle, PluginUri(Mono()), kRate);
    HostedPlugin natural(mBundle, PluginUri(Mono()), kRate);
    ASSERT_TRUE(wide.Ok() && natural.Ok());
    Restore(wide, "wide");
    Restore(natural, "wide");
    natural.Driver().sourceWidth = static_cast<float>(kCirraneParams[CirraneParam::kSourceWidth].defaultValue);
    const int wideLead = RightEarLead(Render(wide, click));
    const int naturalLead = RightEarLead(Render(natural, click));
    EXPECT_GT(naturalLead, 0) << "front right: the right ear first";
    EXPECT_GT(wideLead, 3 * naturalLead);
}

INSTANTIATE_TEST_SUITE_P(BothPlugIns, Lv2Presets, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Mono" : "Stereo"; });

}  // namespace
