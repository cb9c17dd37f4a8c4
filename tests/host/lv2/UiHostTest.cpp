// The bundle's editor module in a host of this test's own, on Xlib: loaded
// from the built bundle through its LV2 UI descriptor, given a parent window,
// a write function and ui:touch, driven with XTest on an Xvfb server the test
// starts itself.
#include <gtest/gtest.h>

// Before Xlib, whose Bool macro would rename the forge's field.
#include <lv2/atom/forge.h>

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/host/lv2/XvfbServer.h"
#include "tests/support/XInput.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Under LeakSanitizer: fontconfig's configuration, loaded at the first font
// match inside the module, loses one parse buffer of its own (a few hundred
// bytes, once per process). Everything the module allocates is still checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace
{
const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
const std::string kPluginUri = CIRRANE_LV2_URI_PREFIX "mono";
const std::string kUiUri = CIRRANE_LV2_URI_PREFIX "ui";
constexpr int kWidth = 454, kHeight = 448;
// Where the controls are, in editor pixels.
constexpr int kAzimuthKnobX = 141, kAzimuthKnobY = 70;
constexpr int kAzimuthFieldX = 141, kAzimuthFieldY = 155;
constexpr int kGainKnobX = 308, kGainKnobY = 325;
constexpr int kHelpX = 397, kHelpY = 432;
constexpr int kBackgroundX = 420, kBackgroundY = 250;
constexpr int kFileLineX = 227, kFileLineY = 216;  // the middle of the HRTF file line
// The logo in the bottom right corner animates by the clock: left out of pixel comparisons.
constexpr int kLogoLeft = 400, kLogoTop = 395;

// Counts the entries for "." and ".." and the descriptor opendir itself holds as well. They add
// the same amount to each call, so only the difference between two counts means anything.
int OpenFileCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

struct PortEvent
{
    enum Kind
    {
        kWrite,
        kTouchOn,
        kTouchOff
    } kind;
    uint32_t port;
    float value;
};

// One Xvfb for the whole suite; DISPLAY points the editor module at it.
class UiHostTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new ScratchDir("lv2-ui");
        sServer = new XvfbServer(*sDir);
        // A server that did not start is not reported here: SetUp asserts on it, so each test
        // fails with the server's log.
        if (sServer->Ready())
            setenv("DISPLAY", sServer->Name().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it was given, because deleting the folder removes its
        // contents.
        delete sServer;
        delete sDir;
    }

    void SetUp() override
    {
        // The host's one map, which the write function's atom types come from.
        mMap = {this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UiHostTest*>(h)->Urid(uri); }};
        ASSERT_TRUE(sServer->Ready()) << "Xvfb did not start: " << sServer->Log();
        mDisplay = XOpenDisplay(sServer->Name().c_str());
        ASSERT_NE(mDisplay, nullptr);
        mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 600, 600, 0, 0, 0);
        XMapWindow(mDisplay, mParent);
        XSync(mDisplay, False);
        mModule = dlopen((kBundle + "/cirrane_ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mModule, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(mModule, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        mDescriptor = entry(0);
        ASSERT_NE(mDescriptor, nullptr);
        EXPECT_EQ(entry(1), nullptr);
        EXPECT_EQ(mDescriptor->URI, kUiUri);
    }

    void TearDown() override
    {
        // Cleanup runs code inside the module, so it has to come before dlclose. It does nothing
        // when the test has already destroyed the editor or never made one.
        Destroy();
        if (mModule)
            dlclose(mModule);
        if (mDisplay)
        {
            XDestroyWindow(mDisplay, mParent);
            XCloseDisplay(mDisplay);
        }
        unsetenv("XDG_OPEN_RECORD");
    }

    // features: ui:parent, ui:resize, urid:map, the idle feature and, unless left out, ui:touch.
    void Instantiate(bool touch = true)
    {
        mFeatureList.clear();
        mFeatureList.push_back({LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(mParent))});
        mResize = {this, [](LV2UI_Feature_Handle h, int w, int ht) {
                       static_cast<UiHostTest*>(h)->mSize = {w, ht};
                       return 0;
                   }};
        mFeatureList.push_back({LV2_UI__resize, &mResize});
        mFeatureList.push_back({LV2_URID__map, &mMap});
        mFeatureList.push_back({LV2_UI__idleInterface, nullptr});
        mTouch = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<UiHostTest*>(h)->mEvents.push_back(
                          {grabbed ? PortEvent::kTouchOn : PortEvent::kTouchOff, port, 0.0f});
                  }};
        if (touch)
            mFeatureList.push_back({LV2_UI__touch, &mTouch});
        mFeatures.clear();
        for (LV2_Feature& f : mFeatureList)
            mFeatures.push_back(&f);
        mFeatures.push_back(nullptr);
        LV2UI_Widget widget = nullptr;
        mUi = mDescriptor->instantiate(mDescriptor, kPluginUri.c_str(), kBundle.c_str(), &UiHostTest::Write, this,
                                       &widget, mFeatures.data());
        ASSERT_NE(mUi, nullptr);
        mWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
        ASSERT_NE(mWindow, 0u);
        mIdle = static_cast<const LV2UI_Idle_Interface*>(mDescriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(mIdle, nullptr);
        EXPECT_NE(mDescriptor->extension_data(LV2_UI__showInterface), nullptr);
        // The editor is up once it has painted what the snapshot shows.
        Pump(10);
    }

    void Destroy()
    {
        if (mUi)
            mDescriptor->cleanup(mUi);
        // Cleared so that a test can destroy the editor itself and TearDown can call this again
        // without a second cleanup of the same handle.
        mUi = nullptr;
    }

    static void Write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    {
        auto* self = static_cast<UiHostTest*>(controller);
        if (format != 0)
        {
            // Patch messages, as atoms for the host to put on the port's sequence.
            ASSERT_EQ(format, self->Urid(LV2_ATOM__eventTransfer));
            ASSERT_GE(size, sizeof(LV2_Atom));
            const auto* atom = static_cast<const LV2_Atom*>(buffer);
            ASSERT_EQ(size, sizeof(LV2_Atom) + atom->size);
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            self->mAtoms.push_back({port, std::vector<uint8_t>(bytes, bytes + size)});
            return;
        }
        ASSERT_EQ(size, sizeof(float));
        float v = 0.0f;
        std::memcpy(&v, buffer, sizeof(v));
        self->mEvents.push_back({PortEvent::kWrite, port, v});
    }

    // Idle calls as a host makes them, 60 a second.
    void Pump(int calls)
    {
        for (int i = 0; i < calls; ++i)
        {
            // The round trip makes the server take in the test's earlier requests before the
            // module gets its idle call. A result other than 0 from idle would mean that the UI
            // has closed.
            XSync(mDisplay, False);
            EXPECT_EQ(mIdle->idle(mUi), 0);
            Sleep(1.0 / 60.0);
        }
    }
    // Idle calls until pred holds; false when it never did within about five seconds.
    bool PumpUntil(const std::function<bool()>& pred)
    {
        // 300 calls at 60 a second make the five seconds. pred is tested before each call, so a
        // condition that already holds returns at once, and it is tested a last time after the
        // final call.
        for (int i = 0; i < 300; ++i)
        {
            if (pred())
                return true;
            Pump(1);
        }
        return pred();
    }

    void SendPort(uint32_t port, float value) { mDescriptor->port_event(mUi, port, sizeof(float), 0, &value); }

    LV2_URID Urid(const char* uri)
    {
        return mUrids.emplace(uri, static_cast<LV2_URID>(mUrids.size() + 1)).first->second;
    }

    // A patch:Set of one of the plug-in's properties ("hrtfFile", …) on the mono plug-in's notify port.
    void SendPatchSet(const char* property, const char* type, const std::string& value)
    {
        std::vector<uint8_t> buffer(256 + value.size());
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &mMap);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_object(&forge, &frame, 0, Urid(LV2_PATCH__Set));
        lv2_atom_forge_key(&forge, Urid(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, Urid((std::string(CIRRANE_LV2_URI_PREFIX) + property).c_str()));
        lv2_atom_forge_key(&forge, Urid(LV2_PATCH__value));
        lv2_atom_forge_typed_string(&forge, Urid(type), value.c_str(), static_cast<uint32_t>(value.size()));
        lv2_atom_forge_pop(&forge, &frame);
        const auto* set = reinterpret_cast<const LV2_Atom*>(buffer.data());
        mDescriptor->port_event(mUi, 10, static_cast<uint32_t>(sizeof(LV2_Atom) + set->size),
                                Urid(LV2_ATOM__eventTransfer), set);
    }
    // What the plug-in answers the editor's patch:Get with.
    void SendFileChoice(const std::string& path, const std::string& status, const std::string& message)
    {
        SendPatchSet("hrtfFile", LV2_ATOM__Path, path);
        SendPatchSet("hrtfStatus", LV2_ATOM__String, status);
        SendPatchSet("hrtfMessage", LV2_ATOM__String, message);
    }

    // The UI window's pixels, 0x00RRGGBB.
    std::vector<uint32_t> Grab(int w = kWidth, int h = kHeight)
    {
        std::vector<uint32_t> pixels;
        XImage* image =
            XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }

    std::vector<PortEvent> Writes(uint32_t port) const
    {
        std::vector<PortEvent> w;
        for (const PortEvent& e : mEvents)
            if (e.kind == PortEvent::kWrite && e.port == port)
                w.push_back(e);
        return w;
    }

    // Opens the Azimuth value field with a double click and types.
    void TypeIntoAzimuthField(std::initializer_list<KeySym> syms)
    {
        FakeClick(mDisplay, kAzimuthFieldX, kAzimuthFieldY, 2);
        Pump(5);
        FakeKeys(mDisplay, syms);
        Pump(5);
    }

    static ScratchDir* sDir;
    static XvfbServer* sServer;

    Display* mDisplay = nullptr;
    Window mParent = 0;
    Window mWindow = 0;
    void* mModule = nullptr;
    const LV2UI_Descriptor* mDescriptor = nullptr;
    const LV2UI_Idle_Interface* mIdle = nullptr;
    LV2UI_Handle mUi = nullptr;
    LV2UI_Resize mResize{};
    LV2UI_Touch mTouch{};
    LV2_URID_Map mMap{};
    std::map<std::string, LV2_URID> mUrids;
    std::vector<LV2_Feature> mFeatureList;
    std::vector<const LV2_Feature*> mFeatures;
    std::pair<int, int> mSize{0, 0};
    std::vector<PortEvent> mEvents;
    struct AtomWrite
    {
        uint32_t port;
        std::vector<uint8_t> bytes;
    };
    std::vector<AtomWrite> mAtoms;
};

ScratchDir* UiHostTest::sDir = nullptr;
XvfbServer* UiHostTest::sServer = nullptr;

// A host log that appends each message to the std::string its handle points at.
static int AppendToLog(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args)
{
    char text[256];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(handle) += text;
    return n;
}

static int PrintToLog(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = AppendToLog(handle, type, format, args);
    va_end(args);
    return n;
}

TEST_F(UiHostTest, ShowsWhatTheSnapshotShowsAndTellsTheHostItsSize)
{
    ScratchDir dir("lv2-ui-snapshot");
    const std::string png = dir / "snapshot.png";
    const ProcessResult r = RunProcess(
        {CIRRANE_TOOL_PATH, "snapshot", png, "--azimuth", "30", "--elevation", "-20", "--width", "10", "--gain", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto snapshot = KitLoadPng(png);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->Width(), kWidth);

    Instantiate();
    EXPECT_EQ(mSize, std::make_pair(kWidth, kHeight));
    for (const auto& [port, value] : std::vector<std::pair<uint32_t, float>>{{0, 30}, {1, -20}, {2, 10}, {3, 3}})
        SendPort(port, value);
    // The plug-in's answer to the editor's patch:Get: the shipped set plays.
    SendFileChoice("", "MIT KEMAR (shipped)", "");
    std::vector<uint32_t> shown;
    long differing = -1;
    // Compared where the snapshot is still: everything but the animated logo.
    PumpUntil([&] {
        shown = Grab();
        differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint32_t want = snapshot->Pixels()[y * snapshot->RowSpan() + x] & 0xffffff;
                if (!(x >= kLogoLeft && y >= kLogoTop) &&
                    shown[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] != want)
                    ++differing;
            }
        return differing == 0;
    });
    EXPECT_EQ(differing, 0) << "pixels that differ from `cirrane snapshot`";
    EXPECT_TRUE(mEvents.empty()) << "showing values writes nothing";
}

// The editor learns the file the plug-in plays: it asks with a patch:Get on
// the control port, and takes the answers from the notify port.
TEST_F(UiHostTest, AtItsStartTheEditorAsksThePlugInForItsHrtfFile)
{
    Instantiate();
    ASSERT_EQ(mAtoms.size(), 1u);
    EXPECT_EQ(mAtoms[0].port, 6u) << "the control port";
    const auto* atom = reinterpret_cast<const LV2_Atom_Object*>(mAtoms[0].bytes.data());
    EXPECT_EQ(atom->atom.type, Urid(LV2_ATOM__Object));
    EXPECT_EQ(atom->body.otype, Urid(LV2_PATCH__Get));
    EXPECT_EQ(atom->atom.size, sizeof(LV2_Atom_Object_Body)) << "of every property";

    // The notify port's answers are taken without a word back.
    SendFileChoice("/sets/listener.sofa", "listener.sofa", "");
    std::vector<uint8_t> buffer(64, 0);
    // A truncated atom is passed over.
    mDescriptor->port_event(mUi, 10, 4, Urid(LV2_ATOM__eventTransfer), buffer.data());
    Pump(5);
    EXPECT_EQ(mAtoms.size(), 1u);
    EXPECT_TRUE(mEvents.empty());
}

// The file line's menu, opened with a click while a file of the user's
// plays: "Use the shipped set" goes out as a patch:Set of an empty path on
// the control port. The menu runs inside the idle call that took the click,
// so another thread plays the user once it holds the keyboard.
TEST_F(UiHostTest, TheFileLinesMenuSendsTheChoiceAsAPatchSet)
{
    Instantiate();
    SendFileChoice("/sets/listener.sofa", "listener.sofa", "");
    Pump(5);
    mAtoms.clear();
    std::thread user([&] {
        Display* d = XOpenDisplay(sServer->Name().c_str());
        // The menu holds the keyboard once it is up.
        for (int i = 0; i < 6000; ++i)
        {
            const int grab = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (grab == AlreadyGrabbed)
                break;
            if (grab == GrabSuccess)
                XUngrabKeyboard(d, CurrentTime);
            XSync(d, False);
            Sleep(0.01);
        }
        // SOFA file, data folder, the shipped set.
        FakeKeys(d, {XK_Down, XK_Down, XK_Down, XK_Return});
        XCloseDisplay(d);
    });
    FakeClick(mDisplay, kFileLineX, kFileLineY);
    const bool sent = PumpUntil([&] { return !mAtoms.empty(); });
    user.join();
    ASSERT_TRUE(sent);
    ASSERT_EQ(mAtoms.size(), 1u);
    EXPECT_EQ(mAtoms[0].port, 6u);
    const auto* set = reinterpret_cast<const LV2_Atom_Object*>(mAtoms[0].bytes.data());
    ASSERT_EQ(set->body.otype, Urid(LV2_PATCH__Set));
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(set, Urid(LV2_PATCH__property), &property, Urid(LV2_PATCH__value), &value, 0);
    ASSERT_NE(property, nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(reinterpret_cast<const LV2_Atom_URID*>(property)->body,
              Urid((std::string(CIRRANE_LV2_URI_PREFIX) + "hrtfFile").c_str()));
    EXPECT_EQ(value->type, Urid(LV2_ATOM__Path));
    EXPECT_EQ(value->size, 1u) << "an empty path: the shipped set";
}

// urid:map is required: the file's messages are atoms.
TEST_F(UiHostTest, WithoutAMapThereIsNoEditorAndTheLogSaysWhy)
{
    std::string logged;
    LV2_Log_Log log{&logged, PrintToLog, AppendToLog};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(mParent))};
    LV2_Feature logFeature{LV2_LOG__log, &log};
    LV2_Feature idle{LV2_UI__idleInterface, nullptr};
    const LV2_Feature* features[] = {&parent, &logFeature, &idle, nullptr};
    LV2UI_Widget widget = nullptr;
    EXPECT_EQ(mDescriptor->instantiate(mDescriptor, kPluginUri.c_str(), kBundle.c_str(), &UiHostTest::Write, this,
                                       &widget, features),
              nullptr);
    EXPECT_NE(logged.find("urid:map"), std::string::npos) << logged;
}

TEST_F(UiHostTest, DraggingTheAzimuthKnobWritesIncreasingValuesBetweenTouchOnAndOff)
{
    Instantiate();
    FakeMotion(mDisplay, kAzimuthKnobX, kAzimuthKnobY);
    FakeButton(mDisplay, 1, true);
    Pump(3);
    for (int y = kAzimuthKnobY - 5; y >= kAzimuthKnobY - 40; y -= 5)
    {
        FakeMotion(mDisplay, kAzimuthKnobX, y);
        Pump(2);
    }
    FakeButton(mDisplay, 1, false);
    ASSERT_TRUE(PumpUntil([&] { return !mEvents.empty() && mEvents.back().kind == PortEvent::kTouchOff; }));
    ASSERT_GE(mEvents.size(), 4u);
    EXPECT_EQ(mEvents.front().kind, PortEvent::kTouchOn);
    EXPECT_EQ(mEvents.front().port, 0u);
    EXPECT_EQ(mEvents.back().port, 0u);
    float last = 0.0f;
    for (size_t i = 1; i + 1 < mEvents.size(); ++i)
    {
        EXPECT_EQ(mEvents[i].kind, PortEvent::kWrite) << i;
        EXPECT_EQ(mEvents[i].port, 0u);
        EXPECT_GT(mEvents[i].value, last) << i;
        last = mEvents[i].value;
    }
}

TEST_F(UiHostTest, WithoutTouchTheDragStillWrites)
{
    Instantiate(false);
    FakeDrag(mDisplay, kAzimuthKnobX, kAzimuthKnobY, kAzimuthKnobX, kAzimuthKnobY - 20, 1, [&] { Pump(2); });
    EXPECT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
    for (const PortEvent& e : mEvents)
        EXPECT_EQ(e.kind, PortEvent::kWrite);
}

TEST_F(UiHostTest, ValueEntryWritesWhatIsTypedAndRefusesWhatTheFieldDoesNot)
{
    Instantiate();
    // "e" is refused, "45" and Return write 45.
    TypeIntoAzimuthField({XK_e, XK_4, XK_5, XK_Return});
    ASSERT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
    EXPECT_EQ(Writes(0).back().value, 45.0f);

    // Escape discards.
    mEvents.clear();
    TypeIntoAzimuthField({XK_7, XK_7, XK_Escape});
    Pump(10);
    EXPECT_TRUE(Writes(0).empty());

    // A ninth character is refused: "00000004" stays 4, not 45.
    TypeIntoAzimuthField({XK_0, XK_0, XK_0, XK_0, XK_0, XK_0, XK_0, XK_4, XK_5, XK_KP_Enter});
    ASSERT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
    EXPECT_EQ(Writes(0).back().value, 4.0f);

    // Focus going elsewhere applies the field.
    mEvents.clear();
    TypeIntoAzimuthField({XK_minus, XK_1, XK_2});
    XSetInputFocus(mDisplay, mParent, RevertToNone, CurrentTime);
    ASSERT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
    EXPECT_EQ(Writes(0).back().value, -12.0f);

    // So does a click on the view outside the field.
    mEvents.clear();
    TypeIntoAzimuthField({XK_3});
    FakeClick(mDisplay, kBackgroundX, kBackgroundY);
    ASSERT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
    EXPECT_EQ(Writes(0).back().value, 3.0f);

    // A text that is no number changes nothing.
    mEvents.clear();
    TypeIntoAzimuthField({XK_minus, XK_Return});
    Pump(10);
    EXPECT_TRUE(Writes(0).empty());
}

TEST_F(UiHostTest, TheWheelMovesTheValueByTheControlsStepAndDiscardsAnOpenField)
{
    Instantiate();
    FakeMotion(mDisplay, kGainKnobX, kGainKnobY);
    FakeButton(mDisplay, 4, true);
    FakeButton(mDisplay, 4, false);
    ASSERT_TRUE(PumpUntil([&] { return Writes(3).size() == 1; }));
    EXPECT_NEAR(Writes(3)[0].value, 0.24f, 1e-5) << "a hundredth of -12..12 per line";
    FakeButton(mDisplay, 5, true);
    FakeButton(mDisplay, 5, false);
    FakeButton(mDisplay, 5, true);
    FakeButton(mDisplay, 5, false);
    ASSERT_TRUE(PumpUntil([&] { return Writes(3).size() == 3; }));
    EXPECT_NEAR(Writes(3)[2].value, -0.24f, 1e-5);
    for (const PortEvent& e : mEvents)
        EXPECT_EQ(e.kind, PortEvent::kWrite) << "no touch for the wheel";

    // An open field is discarded by the wheel.
    mEvents.clear();
    TypeIntoAzimuthField({XK_9});
    FakeMotion(mDisplay, kGainKnobX, kGainKnobY);
    FakeButton(mDisplay, 4, true);
    FakeButton(mDisplay, 4, false);
    ASSERT_TRUE(PumpUntil([&] { return !Writes(3).empty(); }));
    Pump(5);
    EXPECT_TRUE(Writes(0).empty());
}

TEST_F(UiHostTest, APortEventRedrawsTheKnobWithinOnePollingInterval)
{
    Instantiate();
    Pump(5);
    const std::vector<uint32_t> before = Grab();
    SendPort(0, 90.0f);
    // Idle at 60 Hz: a poll is due within 40 ms, so within three calls (sleeps
    // that run long only bring the poll closer).
    for (int i = 0; i < 3; ++i)
        Pump(1);
    const std::vector<uint32_t> after = Grab();
    long changed = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 60; x < 220; ++x)
        {
            const size_t i = static_cast<size_t>(y) * kWidth + static_cast<size_t>(x);
            changed += before[i] != after[i];
        }
    EXPECT_GT(changed, 50) << "the Azimuth knob shows 90";
    EXPECT_TRUE(mEvents.empty()) << "a value from the host is not written back";
}

// The two switches added after the first versions live on the ports after
// the notify port (mono: 11 and 12): a click on Quality writes there inside
// a gesture, and a value the host sends there redraws Diffuse EQ.
TEST_F(UiHostTest, TheSwitchesUseThePortsAfterTheNotifyPort)
{
    constexpr int kQualityX = 55, kQualityY = 335;
    constexpr int kDiffuseL = 359, kDiffuseT = 328, kDiffuseR = 439, kDiffuseB = 343;
    Instantiate();
    FakeClick(mDisplay, kQualityX, kQualityY);
    ASSERT_TRUE(PumpUntil([&] { return !mEvents.empty() && mEvents.back().kind == PortEvent::kTouchOff; }));
    ASSERT_EQ(mEvents.size(), 3u);
    EXPECT_EQ(mEvents[0].kind, PortEvent::kTouchOn);
    EXPECT_EQ(mEvents[1].kind, PortEvent::kWrite);
    EXPECT_EQ(mEvents[1].value, 0.0f) << "High to Classic";
    for (const PortEvent& e : mEvents)
        EXPECT_EQ(e.port, 11u);
    const auto field = [&] {
        const std::vector<uint32_t> all = Grab();
        std::vector<uint32_t> part;
        for (int y = kDiffuseT; y < kDiffuseB; ++y)
            for (int x = kDiffuseL; x < kDiffuseR; ++x)
                part.push_back(all[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]);
        return part;
    };
    const std::vector<uint32_t> on = field();
    mEvents.clear();
    SendPort(12, 0.0f);
    EXPECT_TRUE(PumpUntil([&] { return field() != on; }));
    EXPECT_TRUE(mEvents.empty()) << "showing a value writes nothing";
}

TEST_F(UiHostTest, TheHelpButtonHandsTheManualToTheDesktopOpener)
{
    // A stand-in xdg-open first on PATH records its arguments.
    ScratchDir bin("lv2-ui-opener");
    const std::string record = bin / "opened.txt";
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << "'\n";
    }
    chmod((bin / "xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.Path() + ":" + path).c_str(), 1);
    Instantiate();
    FakeClick(mDisplay, kHelpX, kHelpY);
    const bool opened = PumpUntil([&] { return !ReadTextFile(record).empty(); });
    setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadTextFile(record), "1\n" + kBundle + "/resources/OV-Cirrane_manual-EN.pdf\n");
}

TEST_F(UiHostTest, CleanupClosesTheWindowAndTheDisplayConnection)
{
    // Taken after SetUp, so the test's own display connection is already in the count and any
    // increase comes from the editor.
    const int filesBefore = OpenFileCount();
    Instantiate();
    EXPECT_GT(OpenFileCount(), filesBefore) << "the module has a connection of its own";
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(mDisplay, mParent, &root, &parent, &children, &count);
    EXPECT_EQ(count, 1u);
    // Xlib allocates the child list and the caller frees it; with no children the pointer is null.
    if (children)
        XFree(children);
    Destroy();
    XSync(mDisplay, False);
    XQueryTree(mDisplay, mParent, &root, &parent, &children, &count);
    EXPECT_EQ(count, 0u) << "the window is gone";
    if (children)
        XFree(children);
    EXPECT_EQ(OpenFileCount(), filesBefore) << "the display connection is closed";
}

TEST_F(UiHostTest, AParentDestroyedFirstLeavesTheModuleWorking)
{
    Instantiate();
    // X destroys a window's children along with it, so the editor loses its window without having
    // been told to close.
    XDestroyWindow(mDisplay, mParent);
    XSync(mDisplay, False);
    int result = 0;
    // idle is called directly because Pump expects 0 from each call, while here the change to 1 is
    // what the test waits for.
    for (int i = 0; i < 300 && result == 0; ++i)
    {
        result = mIdle->idle(mUi);
        Sleep(1.0 / 60.0);
    }
    EXPECT_EQ(result, 1) << "idle reports the window gone";
    Destroy();
    // TearDown destroys mParent. Doing that with the old id would raise an X error, which by
    // default ends the process, so a new window takes its place.
    mParent = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 10, 10, 0, 0, 0);
}

// A feature without a URI is passed over, as the plug-in module does; a host
// that gives no place for the widget gets no editor, and the reason in its log.
TEST_F(UiHostTest, NoWidgetPointerIsRefusedAndAFeatureWithoutAUriIsSkipped)
{
    std::string logged;
    LV2_Log_Log log{&logged, PrintToLog, AppendToLog};
    int unnamed = 0;
    LV2_Feature noUri{nullptr, &unnamed};
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(mParent))};
    LV2_Feature map{LV2_URID__map, &mMap};
    LV2_Feature logFeature{LV2_LOG__log, &log};
    const LV2_Feature* features[] = {&noUri, &parent, &map, &noUri, &logFeature, nullptr};
    auto children = [&] {
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        XQueryTree(mDisplay, mParent, &root, &up, &list, &count);
        if (list)
            XFree(list);
        return count;
    };

    const int filesBefore = OpenFileCount();
    EXPECT_EQ(mDescriptor->instantiate(mDescriptor, kPluginUri.c_str(), kBundle.c_str(), &UiHostTest::Write, this,
                                       nullptr, features),
              nullptr);
    EXPECT_NE(logged.find("widget"), std::string::npos) << logged;
    EXPECT_EQ(OpenFileCount(), filesBefore) << "no display connection is left open";
    EXPECT_EQ(children(), 0u);

    LV2UI_Widget widget = nullptr;
    mUi = mDescriptor->instantiate(mDescriptor, kPluginUri.c_str(), kBundle.c_str(), &UiHostTest::Write, this, &widget,
                                   features);
    ASSERT_NE(mUi, nullptr) << logged;
    EXPECT_NE(widget, nullptr);
    EXPECT_EQ(children(), 1u) << "the editor is in the host's window";
    EXPECT_EQ(mDescriptor->extension_data(nullptr), nullptr);
}

TEST_F(UiHostTest, HighDensityScreensShowEveryPixelAsATwoByTwoBlock)
{
    const std::string dpi = "Xft.dpi:\t192\n";
    XChangeProperty(mDisplay, DefaultRootWindow(mDisplay), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(dpi.c_str()), static_cast<int>(dpi.size()));
    XSync(mDisplay, False);
    Instantiate();
    XDeleteProperty(mDisplay, DefaultRootWindow(mDisplay), XA_RESOURCE_MANAGER);
    XSync(mDisplay, False);
    EXPECT_EQ(mSize, std::make_pair(2 * kWidth, 2 * kHeight));
    XWindowAttributes a{};
    XGetWindowAttributes(mDisplay, mWindow, &a);
    EXPECT_EQ(a.width, 2 * kWidth);
    EXPECT_EQ(a.height, 2 * kHeight);
    Pump(5);
    const std::vector<uint32_t> shown = Grab(2 * kWidth, 2 * kHeight);
    long odd = 0;
    for (int y = 0; y < 2 * kHeight; y += 2)
        for (int x = 0; x < 2 * kWidth; x += 2)
        {
            if (x / 2 >= kLogoLeft && y / 2 >= kLogoTop)
                continue;
            const auto at = [&](int dx, int dy) {
                const int i = (y + dy) * 2 * kWidth + x + dx;
                return shown[static_cast<size_t>(i)];
            };
            odd += at(1, 0) != at(0, 0) || at(0, 1) != at(0, 0) || at(1, 1) != at(0, 0);
        }
    EXPECT_EQ(odd, 0);
    // Mouse positions are halved: a drag on the knob's doubled place turns it.
    FakeDrag(mDisplay, 2 * kAzimuthKnobX, 2 * kAzimuthKnobY, 2 * kAzimuthKnobX, 2 * (kAzimuthKnobY - 20), 1,
             [&] { Pump(2); });
    EXPECT_TRUE(PumpUntil([&] { return !Writes(0).empty(); }));
}
}  // namespace
