// The shipped bundle as Debian's lilv loads it: metadata against the plug-in,
// measured latency at the host's rate, one processing path for any run
// lengths, transport inside a run, and equality with the command-line
// renderer. Latency at the usual run lengths and the bypass are checked for
// every host in tests/conformance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/time/time.h>
#include <lv2/units/units.h>

#include "description/CirraneDescription.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/SecureRestarter.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "tests/host/lv2/LilvHost.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"
#include "tests/tools/BrokenDataFolders.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/host/lv2/WavFiles.h"

namespace
{

namespace fs = std::filesystem;

const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
const std::string kMono = CIRRANE_LV2_URI_PREFIX "mono";
const std::string kStereo = CIRRANE_LV2_URI_PREFIX "stereo";
constexpr double kRate = 48000.0;
constexpr int kLatency = 2048;  // Classic, in pieces shorter than the engine's block

// What the plug-in must put out at Classic quality, latency apart: the same
// input through an in-process instance at Classic on the bundle's data, driven
// in host blocks of 1024 frames, whose latency of 1024 frames the engine tests
// measure against direct convolution. Both ears, as doubles.
constexpr int kDirectLatency = 1024;

// Widens the samples to doubles and adds `tail` frames of silence, so that the delayed end of the
// sound still comes out: 12001 input frames with a tail of 4096 make 16097.
std::vector<std::vector<double>> DirectRender(const std::vector<std::vector<float>>& in, double rate, int tail)
{
    PlatformContext platform;
    // The same data folder the hosted plug-in reads, so that the two can differ only in how they
    // are driven.
    platform.resourceSearchPath = kBundle + "/resources";
    const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    TestTransport transport;
    TestHost host(*plug, rate, kDirectLatency);
    host.AttachTransport(&transport);
    host.Driver().SetParameter(CirraneParam::kQuality, 0.0);
    std::vector<std::vector<double>> input;
    for (const auto& channel : in)
    {
        input.emplace_back(channel.begin(), channel.end());
        input.back().resize(channel.size() + static_cast<size_t>(tail), 0.0);
    }
    // The caller lines the two renders up by kLatency - kDirectLatency frames, which is right only
    // while this holds.
    EXPECT_EQ(plug->LatencyFrames(), kDirectLatency);
    return host.ProcessInBlocks(input, 2, kDirectLatency);
}

TEST(Lv2Bundle, DescribesBothPlugInsAsThePlugInDeclaresItsParameters)
{
    LilvBundle bundle(kBundle);
    // Only parameter names and ranges are read from this instance and nothing is rendered, so it
    // gets no data folder.
    const std::unique_ptr<IEffectBase> reference = CreateCirrane(PlatformContext{});
    // In port order: the position in this list is the index the port must have, on mono and stereo
    // alike.
    const char* symbols[] = {"azimuth", "elevation", "source_width", "gain", "enabled",
                             "latency", "control",   "out_l",        "out_r"};
    // After the notify port: the parameters added since the first versions.
    const char* later[] = {"quality", "diffuse_eq"};
    for (const std::string& uri : {kMono, kStereo})
    {
        SCOPED_TRACE(uri);
        const LilvPlugin* plugin = bundle.Plugin(uri);
        ASSERT_NE(plugin, nullptr);
        LilvNode* name = lilv_plugin_get_name(plugin);
        EXPECT_STREQ(lilv_node_as_string(name), kCirraneEffectName);
        lilv_node_free(name);
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(author, nullptr);
        EXPECT_STREQ(lilv_node_as_string(author), kCirraneManufacturerName);
        lilv_node_free(author);

        // Nine shared ports, one or two audio inputs, the notify port and two later parameters: 9
        // + 1 + 1 + 2 = 13 on mono, 14 on stereo.
        const bool mono = uri == kMono;
        // The audio inputs, the notify port (tests/host/lv2/HrtfFileTest.cpp), then the later parameters.
        ASSERT_EQ(lilv_plugin_get_num_ports(plugin), mono ? 13u : 14u);
        // Gives -1 for an unknown symbol, so a missing port fails a comparison and is not
        // dereferenced.
        auto indexOf = [&](const char* wanted) {
            LilvNode* symbol = lilv_new_string(bundle.World(), wanted);
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
            lilv_node_free(symbol);
            return port != nullptr ? static_cast<int>(lilv_port_get_index(plugin, port)) : -1;
        };
        // Hosts connect ports by index, so the description and the plug-in's own numbering have to
        // agree exactly.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(indexOf(symbols[i]), i) << symbols[i];
        // Mono has its input at 9 and notify at 10, so quality is 11 and diffuse_eq 12; on stereo
        // both lie one higher.
        const int firstLater = mono ? 11 : 12;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(indexOf(later[i]), firstLater + i) << later[i];

        // The loop below uses one index for the table and for the plug-in's parameters, so row i
        // of kCirraneParams must describe parameter i.
        ASSERT_EQ(reference->ParamCount(), kCirraneUserParams);
        for (int i = 0; i < kCirraneUserParams; ++i)
        {
            const IParam* param = reference->ParamAt(i);
            const int index = indexOf(kCirraneParams[i].symbol);
            ASSERT_GE(index, 0) << kCirraneParams[i].symbol;
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(index));
            LilvNode* portName = lilv_port_get_name(plugin, port);
            EXPECT_STREQ(lilv_node_as_string(portName), param->NameText());
            lilv_node_free(portName);
            // lilv sets only the nodes the description has, so a null left over means a missing
            // default or limit. The three nodes are the caller's to free.
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range(plugin, port, &def, &min, &max);
            ASSERT_TRUE(def && min && max);
            // The default is held against the table's lv2Default, while the limits are held
            // against the parameter itself.
            EXPECT_EQ(lilv_node_as_float(def), kCirraneParams[i].lv2Default) << param->NameText();
            EXPECT_EQ(lilv_node_as_float(min), param->Min()) << param->NameText();
            EXPECT_EQ(lilv_node_as_float(max), param->Max()) << param->NameText();
            lilv_node_free(def);
            lilv_node_free(min);
            lilv_node_free(max);
        }
        // One entry per parameter, in the table's order; null means that the port must declare no
        // unit. The static_assert stops the build when a parameter is added without a decision
        // here.
        const char* units[] = {LV2_UNITS__degree, LV2_UNITS__degree, nullptr, LV2_UNITS__db, nullptr, nullptr};
        static_assert(std::size(units) == kCirraneUserParams);
        for (int i = 0; i < kCirraneUserParams; ++i)
        {
            const LilvPort* port =
                lilv_plugin_get_port_by_index(plugin, static_cast<uint32_t>(indexOf(kCirraneParams[i].symbol)));
            LilvNodes* unit = lilv_port_get_value(plugin, port, bundle.Node(LV2_UNITS__unit));
            if (units[i] == nullptr)
                EXPECT_EQ(lilv_nodes_size(unit), 0u);
            else
                EXPECT_TRUE(lilv_nodes_contains(unit, bundle.Node(units[i])));
            lilv_nodes_free(unit);
        }

        EXPECT_TRUE(lilv_plugin_has_latency(plugin));
        EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), 5u);
        // The lv2:enabled designation is how a host finds the port for its own bypass switch; the
        // name of the port plays no part in it.
        const LilvPort* enabled = lilv_plugin_get_port_by_designation(plugin, bundle.Node(LV2_CORE__InputPort),
                                                                      bundle.Node(LV2_CORE__enabled));
        ASSERT_NE(enabled, nullptr);
        EXPECT_EQ(lilv_port_get_index(plugin, enabled), 4u);
        const LilvPort* control = lilv_plugin_get_port_by_index(plugin, 6);
        EXPECT_TRUE(lilv_port_supports_event(plugin, control, bundle.Node(LV2_TIME__Position)));
        EXPECT_TRUE(lilv_port_has_property(plugin, control, bundle.Node(LV2_CORE__connectionOptional)));
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(lilv_nodes_size(required), 0u) << "hosts without features must be able to load it";
        lilv_nodes_free(required);
    }
}

// The latency is a fixed number of frames, not a fixed time: 2048 frames are about 46 ms at 44100
// Hz and about 11 ms at 192000 Hz.
TEST(Lv2Latency, HoldsAtTheHostsSampleRate)
{
    LilvBundle bundle(kBundle);
    for (double rate : {44100.0, 96000.0, 192000.0})
    {
        HostedPlugin instance(bundle, kMono, rate);
        ASSERT_TRUE(instance.Ok());
        instance.Driver().quality = 0.0f;
        const int at = 12000;
        // The impulse is the last input frame, so its response, from frame 12000 + 2048 = 14048
        // on, is rendered out of the tail of 4096 frames.
        const std::vector<std::vector<float>> in{Impulse<float>(at + 1, at)};
        const auto out = instance.Driver().Render(in, {1000}, 4096);
        EXPECT_EQ(instance.Driver().latency, static_cast<float>(kLatency)) << rate;
        const auto direct = DirectRender(in, rate, 4096);
        // The hosted render lags the direct one by 2048 - 1024 = 1024 frames. Comparing at that
        // shift tests that the sound is really as late as the port says.
        EXPECT_LE(MaxShiftedDiff(out[0], direct[0], kLatency - kDirectLatency), 1e-5) << rate;
    }
}

// The two switches: Quality a list of its two renderings, Diffuse EQ a toggle,
// each value named as the plug-in names it.
TEST(Lv2Bundle, QualityIsAListAndDiffuseEqAToggleWithTheirValuesNamed)
{
    // What one port must declare: its symbol, its port properties, and its named values in
    // ascending order.
    struct PortCase
    {
        const char* symbol;
        std::vector<const char*> properties;
        std::vector<std::pair<float, std::string>> points;
    };
    const PortCase cases[] = {
        {"quality", {LV2_CORE__integer, LV2_CORE__enumeration}, {{0.0f, "Classic"}, {1.0f, "High"}}},
        {"diffuse_eq", {LV2_CORE__integer, LV2_CORE__toggled}, {{0.0f, "Off"}, {1.0f, "On"}}},
    };
    LilvBundle bundle(kBundle);
    for (const std::string& uri : {kMono, kStereo})
        for (const PortCase& c : cases)
        {
            SCOPED_TRACE(uri + " " + c.symbol);
            const LilvPlugin* plugin = bundle.Plugin(uri);
            ASSERT_NE(plugin, nullptr);
            LilvNode* symbol = lilv_new_string(bundle.World(), c.symbol);
            const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
            lilv_node_free(symbol);
            ASSERT_NE(port, nullptr);
            EXPECT_TRUE(lilv_port_is_a(plugin, port, bundle.Node(LV2_CORE__ControlPort)));
            EXPECT_TRUE(lilv_port_is_a(plugin, port, bundle.Node(LV2_CORE__InputPort)));
            for (const char* property : c.properties)
                EXPECT_TRUE(lilv_port_has_property(plugin, port, bundle.Node(property))) << property;
            // Scale points come from lilv in no promised order. Sorting the pairs goes by value
            // first, which matches the order in the cases, and comparing whole lists also catches
            // an extra or missing point.
            std::vector<std::pair<float, std::string>> points;
            LilvScalePoints* scale = lilv_port_get_scale_points(plugin, port);
            LILV_FOREACH(scale_points, i, scale)
            {
                const LilvScalePoint* point = lilv_scale_points_get(scale, i);
                points.emplace_back(lilv_node_as_float(lilv_scale_point_get_value(point)),
                                    lilv_node_as_string(lilv_scale_point_get_label(point)));
            }
            lilv_scale_points_free(scale);
            std::sort(points.begin(), points.end());
            EXPECT_EQ(points, c.points);
        }
}

// A Quality switch while the host runs moves the latency port with it, each
// time to the latency the plug-in itself reports at that quality (an
// in-process instance prepared for the adapter's pieces); Classic reports the
// first versions' latency.
TEST(Lv2Latency, ThePortFollowsQualitySwitchesBetweenRuns)
{
    LilvBundle bundle(kBundle);
    HostedPlugin instance(bundle, kStereo, kRate);
    ASSERT_TRUE(instance.Ok());
    PlatformContext platform;
    platform.resourceSearchPath = kBundle + "/resources";
    const std::unique_ptr<IEffectBase> reference = CreateCirrane(platform);
    IEffectDriver driver(*reference, ApiKind::kLv2);
    // The largest block is 1023 frames, one short of the 1024 that DirectRender uses; this is why
    // Classic reports 2048 frames here and 1024 there.
    driver.Prepare(kRate, 1023, 2, 2);

    std::vector<float> silence(512, 0.0f), l(512), r(512);
    const float* ins[] = {silence.data(), silence.data()};
    float* outs[] = {l.data(), r.data()};
    // Each quality is entered twice, so a switch back is tested as well as the first one.
    for (const float quality : {1.0f, 0.0f, 1.0f, 0.0f})
    {
        SCOPED_TRACE(quality);
        instance.Driver().quality = quality;
        // A control port is only read and written during a run, so the new quality takes effect,
        // and the latency port moves, with this call.
        instance.Driver().Run(ins, outs, 512);
        driver.SetParameter(CirraneParam::kQuality, quality);
        EXPECT_EQ(instance.Driver().latency, static_cast<float>(driver.LatencyFrames()));
        // Also held against the constant: the comparison above would still pass if the plug-in and
        // the reference changed together.
        if (quality == 0.0f)
        {
            EXPECT_EQ(instance.Driver().latency, static_cast<float>(kLatency));
        }
    }
}

TEST(Lv2Stream, MixedRunLengthsRenderWithoutASeam)
{
    LilvBundle bundle(kBundle);
    // Two different noises, so that mixing up the input channels would show.
    const std::vector<float> left = WhiteNoise<float>(60000, 11, 0.5), right = WhiteNoise<float>(60000, 12, 0.5);
    // Each render gets an instance of its own, so both begin from the same state and only the run
    // lengths differ.
    auto render = [&](const std::vector<int>& runs) {
        HostedPlugin instance(bundle, kStereo, kRate);
        instance.Driver().azimuth = 30.0f;
        instance.Driver().elevation = 10.0f;
        return instance.Driver().Render({left, right}, runs, kLatency);
    };
    const auto steady = render({256});
    // Runs as Ardour cuts them at automation points, longer and shorter than the engine's block.
    const auto mixed = render({256, 1024, 1, 4096, 17, 1023, 3000, 64, 1024, 1025});
    // Keeps the comparison from passing on silence or on two equal channels.
    EXPECT_GT(MaxAbsDiff(steady[0], steady[1]), 1e-3) << "the two ears differ";
    EXPECT_LE(MaxAbsDiff(mixed[0], steady[0]), 1e-6);
    EXPECT_LE(MaxAbsDiff(mixed[1], steady[1]), 1e-6);
}

// Transport through time:Position on the control port, with DC input.
class Lv2Transport : public testing::Test
{
protected:
    // A constant input makes the output a plain picture of the gain: fades and silences can be
    // read off frame by frame.
    static constexpr int kFrames = 40000;
    static constexpr float kLevel = 0.5f;

    // speeds: (frame, speed) pairs in frame order; runs of 256 frames.
    std::vector<float> Render(const std::vector<std::pair<int, float>>& speeds)
    {
        // A fresh instance for each list of events. The result is the left ear only, with no tail,
        // so it has kFrames frames and index t is host frame t.
        HostedPlugin instance(mBundle, kMono, kRate);
        instance.Driver().quality = 0.0f;  // the latency the timings below count with
        // beforeRun is a plain function with a void pointer, so the lambda cannot capture; this
        // struct carries what it needs and lives until Render returns.
        struct Context
        {
            const std::vector<std::pair<int, float>>* speeds;
            TransportEvents* events;
        } context{&speeds, &instance.events};
        instance.Driver().beforeRunContext = &context;
        instance.Driver().beforeRun = [](Lv2Driver&, int64_t frame, void* p) {
            auto* c = static_cast<Context*>(p);
            // An event goes to the run that contains its frame, at its offset in that run. The
            // stop at 8292 used below falls in the run that begins at 8192 and gets offset 100.
            // The 256 here must match the run length given to Render.
            for (const auto& [at, speed] : *c->speeds)
                if (at >= frame && at < frame + 256)
                    c->events->AddPosition(at - frame, speed, at);
        };
        return instance.Driver().Render({std::vector<float>(kFrames, kLevel)}, {256}, 0)[0];
    }

    LilvBundle mBundle{kBundle};
};

TEST_F(Lv2Transport, NeverToldAndPlayingAreAudibleStoppedIsSilentAndARestartFadesIn)
{
    const std::vector<float> neverTold = Render({});
    const std::vector<float> playing = Render({{0, 1.0f}});
    EXPECT_GT(std::fabs(neverTold[20000]), 0.01) << "never told counts as playing";
    // Exact equality: being told at frame 0 that the transport rolls must change nothing.
    EXPECT_EQ(MaxAbsDiff(playing, neverTold), 0.0);

    // The stop lands inside a run, the start on a run's first frame.
    const int stopAt = 8192 + 100, startAt = 256 * 80;
    // The stop is at 8292, 100 frames into the run from 8192; the start is at 20480, the first
    // frame of run 80.
    const std::vector<float> stopStart = Render({{0, 1.0f}, {stopAt, 0.0f}, {startAt, 1.0f}});
    // The output is untouched up to the stop's own frame: a stop acts on what is heard at that
    // moment, not one latency later.
    for (int t = 0; t < stopAt; ++t)
        ASSERT_EQ(stopStart[static_cast<size_t>(t)], neverTold[static_cast<size_t>(t)]) << t;
    // The rest of the run the stop lands in fades out (falling Hann half), then silence.
    const int runEnd = (stopAt / 256 + 1) * 256;
    for (int t = stopAt; t < runEnd; ++t)
    {
        // The run ends at 8448, so the fade has 156 frames. The weight starts just below 1 and is
        // exactly 0 on the last one, where the cosine's argument reaches pi.
        const double w = 0.5 * (1.0 + std::cos(M_PI * (t - stopAt + 1) / (runEnd - stopAt)));
        ASSERT_NEAR(stopStart[static_cast<size_t>(t)], neverTold[static_cast<size_t>(t)] * w, 1e-5) << t;
    }
    // Silence lasts until 20480 + 2048 = 22528, as the restarted sound needs one latency to come
    // out. From there it can be compared with the start of a fresh instance, because the input is
    // the same constant at both places.
    for (int t = runEnd; t < startAt + kLatency; ++t)
        ASSERT_EQ(stopStart[static_cast<size_t>(t)], 0.0f) << "silent after the stop's run, frame " << t;
    // The restart fades in as a fresh instance does from its first run.
    for (int i = 0; i < 4000; ++i)
        ASSERT_NEAR(stopStart[static_cast<size_t>(startAt + kLatency + i)],
                    neverTold[static_cast<size_t>(kLatency + i)], 1e-4)
            << i;
}

// ---- Refusals at instantiate --------------------------------------------------

// The shipped bundle with its data folder replaced (empty name: none at all).
// The module is linked, not copied, so the process loads it once.
std::string BundleWithData(const ScratchDir& dir, const std::string& broken)
{
    const fs::path to = fs::path(dir.Path()) / "cirrane.lv2";
    fs::create_directories(to);
    for (const char* f : {"manifest.ttl", "cirrane.ttl"})
        fs::copy_file(fs::path(kBundle) / f, to / f);
    // canonical makes the target absolute; a relative one would be looked up from the link's
    // folder and not from the working directory.
    fs::create_symlink(fs::canonical(fs::path(kBundle) / "cirrane.so"), to / "cirrane.so");
    if (!broken.empty())
    {
        // This function returns a value, so a failure is recorded by EXPECT and the test goes on
        // with the path.
        EXPECT_TRUE(MakeBrokenDataFolder(broken, kBundle + "/resources", (to / "resources").string())) << broken;
    }
    return to.string();
}

TEST(Lv2Refusal, AnIncompleteOrMissingDataFolderGivesNoInstanceAndSaysWhy)
{
    std::vector<BrokenDataFolder> cases = BrokenDataFolders();
    // An empty name makes BundleWithData leave the folder out; the refusal must then still name a
    // file it looked for.
    cases.push_back({"", "dummy.txt"});  // the bundle without resources/
    for (const BrokenDataFolder& c : cases)
    {
        SCOPED_TRACE(c.name.empty() ? "no resources folder" : c.name);
        // Declared before the bundle, so that the folder is still there when the lilv world using
        // it is freed.
        ScratchDir dir("lv2-broken");
        LilvBundle bundle(BundleWithData(dir, c.name));
        for (const std::string& uri : {kMono, kStereo})
        {
            HostedPlugin instance(bundle, uri, kRate);
            EXPECT_FALSE(instance.Ok());
            // Exactly one entry: the reason is told once for each attempt. Each plug-in gets its
            // own instance and thus its own log.
            ASSERT_EQ(instance.features.logged.size(), 1u);
            const std::string& message = instance.features.logged[0];
            // The entry begins with the log type, so this tests that the refusal is logged as an
            // error and not as a warning.
            EXPECT_EQ(message.rfind(LV2_LOG__Error, 0), 0u) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

TEST(Lv2Refusal, RatesOutside8To384KilohertzGiveNoInstance)
{
    LilvBundle bundle(kBundle);
    // Both limits belong to the working range: 8000 and 384000 must work, while 7999 and 384001,
    // one hertz outside, must not.
    for (const double rate : {4000.0, 7999.0, 8000.0, 384000.0, 384001.0, 768000.0})
    {
        SCOPED_TRACE(rate);
        const bool works = rate >= 8000.0 && rate <= 384000.0;
        HostedPlugin instance(bundle, kMono, rate);
        ASSERT_EQ(instance.Ok(), works);
        if (!works)
        {
            ASSERT_EQ(instance.features.logged.size(), 1u);
            EXPECT_NE(instance.features.logged[0].find("8000 to 384000 Hz"), std::string::npos)
                << instance.features.logged[0];
            // A refused instance has no driver, so the render below must not be reached.
            continue;
        }
        EXPECT_TRUE(instance.features.logged.empty());
        // It renders: a direction, not the input passed through.
        instance.Driver().azimuth = 90.0f;
        const auto out = instance.Driver().Render({WhiteNoise<float>(40000, 3, 0.5)}, {512}, kLatency);
        // One input channel passed straight through would be the same on both outputs, so a
        // difference between the ears shows that a direction was rendered.
        EXPECT_GT(MaxAbsDiff(out[0], out[1]), 1e-3);
    }
}

// ---- Equality with the command-line renderer --------------------------------

const std::string kTool = CIRRANE_TOOL_PATH;

// True only if the tool exists and knows the render subcommand, which its exit code for the help
// text tells. The tests that need it are skipped otherwise, so a build without the tool does not
// fail.
bool ToolRenders()
{
    if (kTool.empty() || !fs::exists(kTool))
        return false;
    const ProcessResult r = RunProcess({kTool, "render", "--help"}, {}, 20.0);
    return r.exitCode == 0;
}

// Silence where the host fades its first frames in after the transport
// starts; the renderer starts before its input and does not.
void SilenceTheFadeIn(std::vector<std::vector<float>>& in)
{
    // Zero stays zero under a fade, so with these frames silent both renders agree from the first
    // frame. Each channel must have at least kFadeFrames frames.
    for (auto& channel : in)
        std::fill(channel.begin(), channel.begin() + SecureRestarter::kFadeFrames, 0.0f);
}

// `cirrane render --raw` of `in` with the extra options; the two output channels, or nothing.
std::vector<std::vector<float>> CliRender(const ScratchDir& dir, const std::vector<std::vector<float>>& in,
                                          const std::vector<std::string>& options)
{
    // An empty result makes the caller's check for two channels fail, which ends the test before a
    // channel is read.
    if (!WriteFloatWav(dir / "in.wav", in, static_cast<int>(kRate)))
        return {};
    // --hrtf points the tool at the bundle's own data, so both sides render from the same set. The
    // extra options follow the fixed ones.
    std::vector<std::string> argv{kTool,   "render",  dir / "in.wav", dir / "out.wav",
                                  "--raw", "--quiet", "--hrtf",       kBundle + "/resources"};
    argv.insert(argv.end(), options.begin(), options.end());
    const ProcessResult r = RunProcess(argv, {}, 120.0);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ReadWav(dir / "out.wav");
}

// lv2Run is the length of the host's runs and cliBlock the tool's block size; they are separate
// because the plug-in cuts long runs into pieces.
struct CliCase
{
    std::string uri;
    int lv2Run;
    int cliBlock;
};

// GoogleTest finds this function by the argument's type and uses it to print the case when a test
// fails, so it has to stay in the same namespace as CliCase.
void PrintTo(const CliCase& c, std::ostream* os)
{
    *os << c.uri << " in " << c.lv2Run << "-frame runs vs --block " << c.cliBlock;
}

class Lv2MatchesCli : public testing::TestWithParam<CliCase>
{
};

TEST_P(Lv2MatchesCli, RawRenderEqualsTheLv2Render)
{
    if (!ToolRenders())
        GTEST_SKIP() << "the cirrane tool has no render subcommand in this build";
    const CliCase c = GetParam();
    const bool mono = c.uri == kMono;
    ScratchDir dir("lv2-cli");
    std::vector<std::vector<float>> in{WhiteNoise<float>(72000, 21, 0.5)};
    if (!mono)
        in.push_back(WhiteNoise<float>(72000, 22, 0.5));
    // Done before either render, so the tool and the plug-in get identical input.
    SilenceTheFadeIn(in);
    // These values must match the ports set on the driver below: azimuth 60, elevation 10, width
    // 20 and gain -3.
    const auto cli = CliRender(dir, in,
                               {"--azimuth", "60", "--elevation", "10", "--width", "20", "--gain", "-3", "--block",
                                std::to_string(c.cliBlock)});
    ASSERT_EQ(cli.size(), 2u);

    LilvBundle bundle(kBundle);
    HostedPlugin instance(bundle, c.uri, kRate);
    Lv2Driver& d = instance.Driver();
    d.azimuth = 60.0f;
    d.elevation = 10.0f;
    d.sourceWidth = 20.0f;
    d.gain = -3.0f;
    d.quality = 1.0f;  // the tool's default, High
    const auto lv2 = d.Render(in, {c.lv2Run}, kLatency);
    // Shows that a direction was rendered; without it two silent or unprocessed results would
    // count as equal.
    EXPECT_GT(MaxAbsDiff(lv2[0], lv2[1]), 1e-3);
    EXPECT_LE(MaxAbsDiff(lv2[0], cli[0]), 1e-6);
    EXPECT_LE(MaxAbsDiff(lv2[1], cli[1]), 1e-6);
}

// Mono and stereo at a common block size, an uneven size, and runs longer than a piece. As 4 x
// 1023 is 4092 and not 4096, the boundaries on the two sides drift apart in the last case, and the
// results must still agree.
INSTANTIATE_TEST_SUITE_P(Blocks, Lv2MatchesCli,
                         testing::Values(CliCase{kMono, 256, 256}, CliCase{kStereo, 256, 256},
                                         CliCase{kStereo, 1000, 1000},
                                         // 4096-frame runs reach the engine as 1023-frame pieces
                                         CliCase{kStereo, 4096, 1023}));

TEST(Lv2MatchesCliAutomation, AMidStreamChangeMatchesTheSameAutomation)
{
    if (!ToolRenders())
        GTEST_SKIP() << "the cirrane tool has no render subcommand in this build";
    // Being constexpr, it can be used in the lambda below without a capture, which the plain
    // function pointer beforeRun requires.
    constexpr int kBlock = 256;
    ScratchDir dir("lv2-cli-auto");
    std::vector<std::vector<float>> in{WhiteNoise<float>(72000, 31, 0.5)};
    SilenceTheFadeIn(in);
    {
        // The inner scope closes the file, so that its contents are written out before the tool
        // reads it.
        std::ofstream csv(dir / "auto.csv");
        // The changes lie on multiples of the block, at frames 15360, 25600, 35840 and 43520,
        // because a control port holds one value for a whole run. All of them fall within the
        // 72000 input frames.
        csv << "frame,parameter,value\n# a turn to the left, quieter, a bypassed stretch\n"
            << kBlock * 60 << ",azimuth,-90\n"
            << kBlock * 100 << ",gain,-12\n"
            << kBlock * 140 << ",bypass,1\n"
            << kBlock * 170 << ",bypass,0\n";
    }
    const auto cli = CliRender(dir, in, {"--automation", dir / "auto.csv", "--block", std::to_string(kBlock)});
    ASSERT_EQ(cli.size(), 2u);

    LilvBundle bundle(kBundle);
    HostedPlugin instance(bundle, kMono, kRate);
    Lv2Driver& d = instance.Driver();
    d.quality = 1.0f;  // the tool's default, High
    // Makes the same changes as the CSV file, just before the run that begins at the given frame.
    // The tests for equality hit because runs of kBlock frames start at multiples of it.
    d.beforeRun = [](Lv2Driver& driver, int64_t frame, void*) {
        if (frame == kBlock * 60)
            driver.azimuth = -90.0f;
        if (frame == kBlock * 100)
            driver.gain = -12.0f;
        // The tool's bypass and the plug-in's enabled port are opposites: bypass 1 is enabled 0.
        if (frame == kBlock * 140)
            driver.enabled = 0.0f;
        if (frame == kBlock * 170)
            driver.enabled = 1.0f;
    };
    const auto lv2 = d.Render(in, {kBlock}, kLatency);
    // Compared over the whole stream, so the transitions at each change have to match too, not
    // only the settled sound between them.
    EXPECT_LE(MaxAbsDiff(lv2[0], cli[0]), 1e-6);
    EXPECT_LE(MaxAbsDiff(lv2[1], cli[1]), 1e-6);
}

}  // namespace
