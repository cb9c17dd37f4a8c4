// The HRTF file of the shipped bundle as Debian's lilv hosts it: a patch:Set
// on the control port, loaded by the host's worker, changes the sound and is
// told back on the notify port; a session saved through lilv's state
// functions restores into another instance to the same output; a file gone
// since plays the shipped set and is logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include "description/CirraneDescription.h"
#include "tests/host/lv2/LilvHost.h"
#include "tests/host/lv2/OtherHrtfSets.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/support/Signals.h"

namespace
{

namespace fs = std::filesystem;

// These three names come from the build: the bundle folder and the prefix shared by the plug-ins'
// and the properties' URIs.
const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
const std::string kMono = CIRRANE_LV2_URI_PREFIX "mono";
const std::string kStereo = CIRRANE_LV2_URI_PREFIX "stereo";
const std::string kFile = CIRRANE_LV2_URI_PREFIX "hrtfFile";
const std::string kStatus = CIRRANE_LV2_URI_PREFIX "hrtfStatus";
const std::string kMessage = CIRRANE_LV2_URI_PREFIX "hrtfMessage";
constexpr double kRate = 48000.0;
constexpr int kLatency = 2048;

// Gives the whole file as one string. A file that cannot be opened gives an empty string, so a
// later search in it fails as an expectation and does not throw.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest difference between two renders from frame `from` on, either ear.
double DifferenceFrom(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, size_t from)
{
    // Both renders need two channels; index 0 is the left ear and index 1 the right.
    return std::max(MaxAbsDiff(a[0], b[0], from), MaxAbsDiff(a[1], b[1], from));
}

// Hosts offer their own chooser for a patch:writable atom:Path parameter; the
// plug-in's answers come on an atom output port after the audio inputs.
TEST(Lv2Bundle, DeclaresTheHrtfFileParameterItsStatusAndTheNotifyPort)
{
    LilvBundle bundle(kBundle);
    // lilv_world_load_resource answers with a count of files or a negative number on error, hence
    // the check for at least 0. Without this step the queries below would see only what the
    // manifest says.
    LilvWorld* world = bundle.World();
    // lilv reads a plug-in's description (cirrane.ttl) when first asked.
    for (const std::string& uri : {kMono, kStereo})
        ASSERT_GE(lilv_world_load_resource(world, lilv_plugin_get_uri(bundle.Plugin(uri))), 0);
    // Collects the objects of all statements with this subject and predicate; the null object is
    // the wildcard. The predicate node belongs to the bundle, so only the collection is freed
    // here. The order of the result is lilv's, not that of the Turtle file.
    auto values = [&](const LilvNode* subject, const char* predicate) {
        std::vector<std::string> found;
        LilvNodes* nodes = lilv_world_find_nodes(world, subject, bundle.Node(predicate), nullptr);
        LILV_FOREACH(nodes, i, nodes)
        found.emplace_back(lilv_node_as_string(lilv_nodes_get(nodes, i)));
        lilv_nodes_free(nodes);
        return found;
    };
    using Strings = std::vector<std::string>;
    // What each property must be called and which atom type its value has. The file is a Path, so
    // that a host can offer a file chooser; the two answers are plain strings.
    const struct
    {
        std::string uri;
        const char* label;
        const char* range;
    } properties[] = {{kFile, "HRTF file", LV2_ATOM__Path},
                      {kStatus, "HRTF set", LV2_ATOM__String},
                      {kMessage, "HRTF message", LV2_ATOM__String}};
    for (const auto& p : properties)
    {
        const LilvNode* property = bundle.Node(p.uri.c_str());
        EXPECT_EQ(values(property, "http://www.w3.org/2000/01/rdf-schema#label"), Strings{p.label});
        EXPECT_EQ(values(property, "http://www.w3.org/2000/01/rdf-schema#range"), Strings{p.range});
    }
    for (const std::string& uri : {kMono, kStereo})
    {
        SCOPED_TRACE(uri);
        const LilvPlugin* plugin = bundle.Plugin(uri);
        ASSERT_NE(plugin, nullptr);
        const LilvNode* subject = lilv_plugin_get_uri(plugin);
        EXPECT_EQ(values(subject, LV2_PATCH__writable), Strings{kFile});
        // Sorted because a query has no order of its own: hrtfMessage comes before hrtfStatus, as
        // the expected list has them.
        Strings readable = values(subject, LV2_PATCH__readable);
        std::sort(readable.begin(), readable.end());
        EXPECT_EQ(readable, (Strings{kMessage, kStatus}));
        for (const char* extension : {LV2_STATE__interface, LV2_WORKER__interface})
            EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, bundle.Node(extension))) << extension;
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        EXPECT_EQ(lilv_nodes_size(required), 0u) << "a host without a worker loads files on the plug-in's thread";
        lilv_nodes_free(required);

        // Port 6 is the control port on both plug-ins, since their layouts differ only from the
        // audio inputs on.
        const LilvPort* control = lilv_plugin_get_port_by_index(plugin, 6);
        EXPECT_TRUE(lilv_port_supports_event(plugin, control, bundle.Node(LV2_PATCH__Message)));
        // Nine shared ports take 0 to 8, then come the audio inputs: one on mono (9), so notify is
        // 10; two on stereo (9 and 10), so notify is 11.
        const uint32_t notifyIndex = uri == kMono ? 10u : 11u;
        LilvNode* symbol = lilv_new_string(world, "notify");
        const LilvPort* notify = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        ASSERT_NE(notify, nullptr);
        EXPECT_EQ(lilv_port_get_index(plugin, notify), notifyIndex);
        // Only the parameters added since the first versions follow it.
        EXPECT_EQ(lilv_plugin_get_num_ports(plugin), notifyIndex + 1 + 2);
        EXPECT_TRUE(lilv_port_is_a(plugin, notify, bundle.Node(LV2_CORE__OutputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin, notify, bundle.Node(LV2_ATOM__AtomPort)));
        EXPECT_TRUE(lilv_port_supports_event(plugin, notify, bundle.Node(LV2_PATCH__Message)));
        // A host that knows nothing of atom ports may leave this one unconnected.
        EXPECT_TRUE(lilv_port_has_property(plugin, notify, bundle.Node(LV2_CORE__connectionOptional)));
    }
}

// Root mean square of the frames from `from` on, summed as doubles. A start at or past the end
// gives 0 and so avoids a division by zero.
double RmsFrom(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

// Prepares two sets that differ from the shipped one, a data folder and a SOFA file, in a scratch
// folder made anew for each test. The tests choose a set with Choose() or by restoring a state,
// then compare Render() with Shipped(), which feeds the same noise to an untouched instance.
class Lv2HrtfFile : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a machine without the
        // Debian file fails here with the hint and not later with a puzzling difference.
        ASSERT_TRUE(fs::exists(kDebianSofaFile)) << kDebianSofaFile << ": scripts/install-deps installs libmysofa1";
        ASSERT_TRUE(MakeOtherDataFolder(kBundle + "/resources", mFolder));
        std::string error;
        ASSERT_TRUE(WriteEarSwappedSofa(kBundle + "/resources", mSwapped, error)) << error;
        // One noise signal for the whole test, half a second at 48000 Hz, so that differences
        // between renders come from the set and not from the input.
        mInput = {WhiteNoise<float>(24000, 7, 0.5)};
    }

    // Before any audio: the choice on the control port, its load on the
    // worker, and the run that tells it.
    static void Choose(HostedPlugin& plugin, const std::string& path)
    {
        plugin.events.AddPatchSet(0, kFile, path);
        // Null audio pointers will do because both runs have 0 frames: there is no sample to read
        // or write, and the audio that Render() sends later is the instance's first.
        const float* ins[] = {nullptr, nullptr};
        float* outs[] = {nullptr, nullptr};
        plugin.Driver().Run(ins, outs, 0);
        // The load happens on the worker's thread. Without this wait the second run could come
        // before the load is done, and there would be nothing to tell yet.
        plugin.features.Worker()->WaitIdle();
        plugin.Driver().Run(ins, outs, 0);
    }

    std::vector<std::vector<float>> Render(HostedPlugin& plugin, bool mono = true)
    {
        // A source fully to the right makes the two ears clearly unequal, which is what lets a
        // swap of the ears be heard.
        plugin.Driver().azimuth = 90.0f;
        // The stereo plug-in gets the same noise on both inputs.
        std::vector<std::vector<float>> in(mono ? 1 : 2, mInput[0]);
        return plugin.Driver().Render(in, {256}, kLatency);
    }

    // A new instance on each call, so nothing chosen or rendered before can colour the reference.
    // ASSERT cannot be used in a function that returns a value, so a failed instance is reported
    // by EXPECT and gives an empty result.
    std::vector<std::vector<float>> Shipped(bool mono = true)
    {
        HostedPlugin shipped(mBundle, mono ? kMono : kStereo, kRate, 0, Lv2WorkerMode::kThread);
        EXPECT_TRUE(shipped.Ok());
        return shipped.Ok() ? Render(shipped, mono) : std::vector<std::vector<float>>{};
    }

    LilvBundle mBundle{kBundle};
    ScratchDir mDir{"lv2-hrtf-file"};
    // Members are initialised in the order of their declaration, and both paths are built from
    // mDir, so they must stay below it.
    const std::string mFolder = mDir / "other-set";
    const std::string mSwapped = mDir / "swapped.sofa";
    std::vector<std::vector<float>> mInput;
};

// A SOFA file and a data folder, on the mono and the stereo plug-in.
TEST_F(Lv2HrtfFile, APatchSetOfASofaFileOrADataFolderChangesTheSoundAndIsToldBack)
{
    for (const bool mono : {true, false})
        for (const std::string& path : {mSwapped, mFolder})
        {
            SCOPED_TRACE(path + (mono ? " on mono" : " on stereo"));
            HostedPlugin plugin(mBundle, mono ? kMono : kStereo, kRate, 0, Lv2WorkerMode::kThread);
            ASSERT_TRUE(plugin.Ok());
            Choose(plugin, path);
            const Lv2Driver& driver = plugin.Driver();
            EXPECT_EQ(driver.LastNotified(kFile).value, path);
            EXPECT_EQ(driver.LastNotified(kFile).type, LV2_ATOM__Path);
            // The status is the last part of the path, for a folder as for a file: "other-set" or
            // "swapped.sofa".
            EXPECT_EQ(driver.LastNotified(kStatus).value, fs::path(path).filename().string());
            EXPECT_EQ(driver.LastNotified(kMessage).value, "");
            EXPECT_TRUE(plugin.features.Logged().empty());

            const auto chosen = Render(plugin, mono);
            const auto shipped = Shipped(mono);
            ASSERT_EQ(chosen.size(), 2u);
            ASSERT_EQ(shipped.size(), 2u);
            EXPECT_GT(PeakAbs(chosen[1]), 1e-2) << "it plays";
            // Compared from frame 2048 + 4096 = 6144, past the latency and the start of playing,
            // so that the difference is one of the running sound.
            EXPECT_GT(DifferenceFrom(chosen, shipped, kLatency + 4096), 1e-2) << "another set sounds otherwise";
        }
}

// What the set's responses say is what is heard: with the ears swapped, a
// source on the right is louder on the left.
TEST_F(Lv2HrtfFile, ASofaFileWithItsEarsSwappedPutsTheRightOnTheLeft)
{
    HostedPlugin plugin(mBundle, kMono, kRate, 0, Lv2WorkerMode::kThread);
    ASSERT_TRUE(plugin.Ok());
    Choose(plugin, mSwapped);
    ASSERT_EQ(plugin.Driver().LastNotified(kMessage).value, "");
    const auto heard = Render(plugin);
    const auto shipped = Shipped();
    const size_t from = kLatency + 4096;
    // Each ratio is taken within one render, so a difference in level between the two sets does
    // not matter. Asking for 1.5 times, about 3.5 dB, in opposite directions shows that the louder
    // ear changes sides and is not merely less loud.
    EXPECT_GT(RmsFrom(shipped[1], from), 1.5 * RmsFrom(shipped[0], from)) << "Azimuth 90: the right ear";
    EXPECT_GT(RmsFrom(heard[0], from), 1.5 * RmsFrom(heard[1], from)) << "the swapped set: the left ear";
}

// The first instance is destroyed before the second is made, so what the second knows comes from
// the session folder alone.
TEST_F(Lv2HrtfFile, ASessionSavedThroughLilvRestoresInAnotherInstanceToTheSameOutput)
{
    const std::string session = mDir / "session";
    std::vector<std::vector<float>> saved;
    {
        HostedPlugin plugin(mBundle, kMono, kRate, 0, Lv2WorkerMode::kThread);
        ASSERT_TRUE(plugin.Ok());
        Choose(plugin, kDebianSofaFile);
        // One parameter from before the notify port and one from after it. They are set before
        // SaveState because that reads the driver's port memory at the moment of saving.
        plugin.Driver().gain = -3.0f;
        plugin.Driver().quality = 0.0f;
        LilvState* state = plugin.instance.SaveState(mBundle.World(), session);
        ASSERT_NE(state, nullptr);
        lilv_state_free(state);
        // Rendered after saving, as this instance's first audio. The restored instance also starts
        // with its first audio, which the exact comparison below needs.
        saved = Render(plugin);
    }
    const std::string text = ReadAll(session + "/state.ttl");
    EXPECT_NE(text.find("hrtfFile"), std::string::npos) << text;

    HostedPlugin restored(mBundle, kMono, kRate, 0, Lv2WorkerMode::kThread);
    ASSERT_TRUE(restored.Ok());
    // URIDs in a loaded state are those of the map that read it, so the state is read with the
    // features of the instance it will be restored into.
    LilvState* state = LoadLilvState(mBundle.World(), restored.features, session);
    ASSERT_NE(state, nullptr);
    restored.instance.RestoreState(state);
    lilv_state_free(state);
    EXPECT_EQ(restored.Driver().gain, -3.0f) << "the ports come back too";
    EXPECT_EQ(restored.Driver().quality, 0.0f) << "those after the notify port too";
    // Choose() is not called on this instance, so it is this render's runs that carry the news of
    // the restored file to the notify port, and the status is checked only afterwards.
    const auto again = Render(restored);
    ASSERT_EQ(again.size(), 2u);
    // No tolerance: the same set, ports, input and run lengths must give the same samples.
    EXPECT_EQ(MaxAbsDiff(again[0], saved[0]), 0.0);
    EXPECT_EQ(MaxAbsDiff(again[1], saved[1]), 0.0);
    EXPECT_EQ(restored.Driver().LastNotified(kStatus).value, "MIT_KEMAR_normal_pinna.sofa") << "the restore is told";
}

TEST_F(Lv2HrtfFile, AFileGoneSinceTheSessionWasSavedPlaysTheShippedSetAndIsLogged)
{
    const std::string file = mDir / "mine.sofa";
    // A copy that the test may delete, outside the session folder, so that the session refers to
    // it by a link.
    fs::copy_file(kDebianSofaFile, file);
    const std::string session = mDir / "session";
    {
        HostedPlugin plugin(mBundle, kMono, kRate, 0, Lv2WorkerMode::kThread);
        ASSERT_TRUE(plugin.Ok());
        Choose(plugin, file);
        ASSERT_EQ(plugin.Driver().LastNotified(kStatus).value, "mine.sofa");
        LilvState* state = plugin.instance.SaveState(mBundle.World(), session);
        ASSERT_NE(state, nullptr);
        lilv_state_free(state);
    }
    // Removed only after saving: the session still names the file, but its target is gone.
    fs::remove(file);

    HostedPlugin restored(mBundle, kMono, kRate, 0, Lv2WorkerMode::kThread);
    ASSERT_TRUE(restored.Ok());
    LilvState* state = LoadLilvState(mBundle.World(), restored.features, session);
    ASSERT_NE(state, nullptr);
    restored.instance.RestoreState(state);
    lilv_state_free(state);
    // Read before any run, so the one entry expected here comes from the restore itself.
    const std::vector<std::string> logged = restored.features.Logged();
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 is a test for the beginning of the string: the log type, the effect's
    // name and the reason. It ends at "mine", which leaves open how the rest of the path is
    // written.
    EXPECT_EQ(
        logged[0].rfind(std::string(LV2_LOG__Warning) + ": " + kCirraneEffectName + ": HRTF file not found: mine", 0),
        0u)
        << logged[0];
    const auto played = Render(restored);
    EXPECT_NE(restored.Driver().LastNotified(kMessage).value.find("HRTF file not found"), std::string::npos)
        << "told by the first run";
    const auto shipped = Shipped();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(MaxAbsDiff(played[0], shipped[0]), 0.0) << "the shipped set plays";
    EXPECT_EQ(MaxAbsDiff(played[1], shipped[1]), 0.0);

    // Saved again, the session still names the file, for when it comes back.
    const std::string again = mDir / "session-again";
    LilvState* resaved = restored.instance.SaveState(mBundle.World(), again);
    ASSERT_NE(resaved, nullptr);
    lilv_state_free(resaved);
    const std::string text = ReadAll(again + "/state.ttl");
    EXPECT_NE(text.find("hrtfFile"), std::string::npos) << text;
    // The name itself must be there, not just the property, or the choice would be lost by saving
    // while the file is away.
    EXPECT_NE(text.find("mine"), std::string::npos) << text;
}

}  // namespace
