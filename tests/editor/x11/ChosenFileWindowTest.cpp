// A user's click in the plug-in's own X11 editor chooses a measured set: a
// real instance, its editor inside a window of the test's on an Xvfb server
// the test starts, the pointer driven with XTest, the file dialog a stand-in
// zenity on PATH (no session bus, so no portal).
#include <gtest/gtest.h>

#include "editor/CirraneEditor.h"
#include "editor/IChosenFileControl.h"
#include "editor/draw/KitBitmap.h"
#include "editor/x11/IGraphicsX11.h"
#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "tests/editor/x11/MenuWindows.h"
#include "tests/editor/ChooserTestSupport.h"
#include "tests/host/lv2/OtherHrtfSets.h"
#include "tests/host/lv2/XvfbServer.h"
#include "tests/support/Signals.h"
#include "tests/support/TestHost.h"
#include "tests/support/XInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockFrames = 256;

// The plug-in's editor on X11, made as the AAX adapter's factory makes it.
std::unique_ptr<IEditorView> MakeX11Editor(IEditorParams& plug, const std::string& searchPath)
{
    auto graphics = std::make_unique<IGraphicsX11>(&plug, kCirraneEditorWidth, kCirraneEditorHeight, 25, searchPath);
    LayOutCirraneEditor(plug, *graphics);
    return graphics;
}

IChosenFileControl* FindLine(IGraphics& graphics)
{
    for (int i = 0; i < graphics.ControlCount(); ++i)
        if (auto* line = dynamic_cast<IChosenFileControl*>(graphics.ControlAt(i)))
            return line;
    return nullptr;
}

// What the window shows over rect (editor pixels, the window at scale 1), as
// 0xRRGGBB row by row; empty while the window is not viewable.
std::vector<uint32_t> WindowPixels(Display* d, Window window, const IRECT& rect)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable)
        return {};
    XImage* image = XGetImage(d, window, rect.L, rect.T, static_cast<unsigned>(rect.W()),
                              static_cast<unsigned>(rect.H()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < rect.H(); ++y)
        for (int x = 0; x < rect.W(); ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    XDestroyImage(image);
    return pixels;
}

// What the editor last drew into its back buffer over rect, as above.
std::vector<uint32_t> BackBufferPixels(const IGraphics& graphics, const IRECT& rect)
{
    const KitSysBitmap* back = graphics.BackBuffer();
    std::vector<uint32_t> pixels;
    for (int y = rect.T; y < rect.B; ++y)
        for (int x = rect.L; x < rect.R; ++x)
            pixels.push_back(back->Pixels()[static_cast<size_t>(y) * back->RowSpan() + x] & 0xffffffu);
    return pixels;
}

size_t Colours(const std::vector<uint32_t>& pixels)
{
    return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

struct Ears
{
    double left = 0.0;
    double right = 0.0;
};

// The outputs' energies over the second half of a second of noise, after the
// crossfade to whatever set was installed before it.
Ears Listen(TestHost& host)
{
    const std::vector<double> in = WhiteNoise<double>(static_cast<int>(kSampleRate), 7, 0.25);
    const std::vector<std::vector<double>> out = host.ProcessInBlocks({in}, 2, kBlockFrames);
    Ears ears;
    for (size_t i = out[0].size() / 2; i < out[0].size(); ++i)
    {
        ears.left += out[0][i] * out[0][i];
        ears.right += out[1][i] * out[1][i];
    }
    return ears;
}

struct DisplayCloser
{
    void operator()(Display* d) const { XCloseDisplay(d); }
};

TEST(ChosenFileWindow, AClickOnTheLineThenOnChooseASofaFilePlaysTheFileAndShowsItsName)
{
    ScratchDir dir("chosen-file-window");
    XvfbServer server(dir);  // started while PATH still finds Xvfb
    ASSERT_TRUE(server.Ready()) << server.Log();
    const std::string sofa = dir / "ear-swapped.sofa";
    std::string error;
    ASSERT_TRUE(WriteEarSwappedSofa(CIRRANE_RESOURCE_DIR, sofa, error)) << error;
    const std::string programs = dir / "programs";
    std::filesystem::create_directory(programs);
    WriteStandInDialog(programs, "zenity", PrintsPath(sofa));
    EnvScope env;
    env.Set("DISPLAY", server.Name().c_str());
    UseDialogEnvironment(env, programs, "zenity");

    // The test's own connection: the host's window, the user's pointer, the screen read back.
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(server.Name().c_str()));
    Display* d = display.get();
    ASSERT_NE(d, nullptr);
    const Window parent =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 30, kCirraneEditorWidth, kCirraneEditorHeight, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);

    PlatformContext platform;
    platform.resourceSearchPath = CIRRANE_RESOURCE_DIR;
    platform.makeEditor = MakeX11Editor;
    platform.api = ApiKind::kAax;  // the interface TestHost plays, as the AAX adapter would
    const std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    ASSERT_NE(plug, nullptr);
    TestTransport transport;  // plays; outlives host, which detaches it
    TestHost host(*plug, kSampleRate, kBlockFrames);
    host.AttachTransport(&transport);
    IEffectDriver& driver = host.Driver();
    // To the front right: the right ear hears it louder, until the ears are swapped.
    ASSERT_TRUE(driver.SetParameter(Cirrane::kAzimuth, 60.0));
    const Ears shipped = Listen(host);
    EXPECT_GT(shipped.right, 10.0 * shipped.left);

    ASSERT_TRUE(driver.OpenEditor(reinterpret_cast<void*>(static_cast<uintptr_t>(parent))));
    auto* graphics = dynamic_cast<IGraphicsX11*>(plug->Editor());
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics->Scale(), 1);
    const Window window = graphics->WindowId();
    IChosenFileControl* line = FindLine(*graphics);
    ASSERT_NE(line, nullptr);
    const IRECT band = line->Rect();
    ASSERT_EQ(band, IRECT(24, 204, 430, 228));

    // Drawn and shown: the window holds over the line what the editor drew there.
    const auto shown = [&](const std::string& text) {
        if (line->DrawnText() != text || graphics->Paints() == 0)
            return false;
        const std::vector<uint32_t> pixels = WindowPixels(d, window, band);
        return Colours(pixels) > 1 && pixels == BackBufferPixels(*graphics, band);
    };
    ASSERT_TRUE(WaitUntil([&] {
        driver.IdleEditor();
        return shown("HRTF: MIT KEMAR (shipped)");
    })) << line->DrawnText();
    const std::vector<uint32_t> before = WindowPixels(d, window, band);

    int lineX = 0, lineY = 0;
    Window child = 0;
    const IRECT hit = line->HitRect();  // where it was when clicked
    XTranslateCoordinates(d, window, DefaultRootWindow(d), (hit.L + hit.R) / 2, (hit.T + hit.B) / 2, &lineX, &lineY,
                          &child);
    // The user, on a connection of its own: the menu opens inside the editor's
    // Idle and holds it until closed, so the click on its first item comes from here.
    std::atomic<bool> menuSeen{false};
    std::atomic<int> menuX{-1}, menuY{-1};
    std::jthread user([&](std::stop_token stop) {
        Display* u = XOpenDisplay(server.Name().c_str());
        if (!u)
            return;
        XWindowAttributes menu{};
        if (WaitUntil([&] { return stop.stop_requested() || (FindMenuWindow(u, menu) && MenuHoldsTheGrabs(u)); }) &&
            !stop.stop_requested())
        {
            menuX = menu.x;
            menuY = menu.y;
            menuSeen = true;
            // Items are 20 pixels high below a 2-pixel margin; then away from the window.
            FakeClick(u, menu.x + 30, menu.y + 2 + 10);
            FakeMotion(u, 5, 5);
        }
        XCloseDisplay(u);
    });
    FakeClick(d, lineX, lineY);

    ASSERT_TRUE(WaitUntil([&] {
        driver.IdleEditor();
        return plug->ChosenFile().path == sofa;
    })) << "menu seen: "
        << menuSeen << ", line: " << line->Line();
    user.join();
    EXPECT_EQ(plug->ChosenFile().message, "");
    // The menu opened 4 pixels below the clickable line's top left corner.
    EXPECT_EQ(menuX, 40 + hit.L);
    EXPECT_EQ(menuY, 30 + hit.T + 4);
    const std::vector<std::string> args = ReadLines(programs + "/zenity.args");
    EXPECT_EQ(std::count(args.begin(), args.end(), "--file-selection"), 1);
    EXPECT_EQ(std::count(args.begin(), args.end(), "--directory"), 0) << "a file, not a folder";

    ASSERT_TRUE(WaitUntil([&] {
        driver.IdleEditor();
        return shown("HRTF: ear-swapped.sofa");
    })) << line->DrawnText();
    EXPECT_NE(WindowPixels(d, window, band), before);
    EXPECT_FALSE(line->ShowsWarning());
    EXPECT_FALSE(line->ChooserOpen());

    const Ears chosen = Listen(host);
    EXPECT_GT(chosen.left, 10.0 * chosen.right) << "the ears swapped";

    driver.CloseEditor();
    XDestroyWindow(d, parent);
}
}  // namespace
