// The X11 layer on a display: the popup menu (which this program's editor
// never opens, so driven here directly) and the window of its own. On an Xvfb
// server the test starts, driven with XTest from a connection of the test's.
#include <gtest/gtest.h>

#include "editor/IPopupMenu.h"
#include "editor/x11/IGraphicsX11.h"
#include "tests/editor/x11/MenuWindows.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/host/lv2/XvfbServer.h"
#include "tests/support/XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

class X11WindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sDir = new ScratchDir("x11-layer");
        sServer = new XvfbServer(*sDir);
        if (sServer->Ready())
            setenv("DISPLAY", sServer->Name().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete sServer;
        delete sDir;
    }

    void SetUp() override
    {
        ASSERT_TRUE(sServer->Ready()) << sServer->Log();
        mGraphics = std::make_unique<IGraphicsX11>(&mPlug, 200, 150, 25, SourceResourceFolder());
        mGraphics->PrepareBackBuffer();
        mDriver = XOpenDisplay(sServer->Name().c_str());
        ASSERT_NE(mDriver, nullptr);
    }
    void TearDown() override
    {
        mGraphics.reset();
        if (mDriver)
            XCloseDisplay(mDriver);
    }

    // Runs the menu on this thread while another plays the user: it waits for
    // the menu window, then calls act with the menu's place.
    IPopupMenu* RunMenu(IPopupMenu& menu, const std::function<void(Display*, const XWindowAttributes&)>& act)
    {
        std::thread user([&] {
            Display* d = XOpenDisplay(sServer->Name().c_str());
            XWindowAttributes a{};
            // Generous: a loaded machine may take long to map the menu and grab.
            for (int i = 0; i < 6000 && !(FindMenuWindow(d, a) && MenuHoldsTheGrabs(d)); ++i)
                Sleep(0.01);
            act(d, a);
            XCloseDisplay(d);
        });
        IPopupMenu* chosen = mGraphics->OpenPopupMenu(menu, IRECT(20, 30, 60, 46));
        user.join();
        return chosen;
    }

    // Off, a separator, Soft (checked), Hard (disabled), More ▸ (A, B); numbered with two digits.
    static void FillMenu(IPopupMenu& menu)
    {
        menu.mPrefix = 2;
        menu.AddItem("Off");
        menu.AddItem("", IPopupMenuItem::kSeparator);
        menu.AddItem("Soft", IPopupMenuItem::kChecked);
        menu.AddItem("Hard", IPopupMenuItem::kDisabled);
        menu.AddItem("More");
        menu.ItemAt(4).mSubmenu = std::make_unique<IPopupMenu>();
        menu.ItemAt(4).mSubmenu->AddItem("A");
        menu.ItemAt(4).mSubmenu->AddItem("B");
    }

    static ScratchDir* sDir;
    static XvfbServer* sServer;
    EditorTestPlug mPlug;
    std::unique_ptr<IGraphicsX11> mGraphics;
    Display* mDriver = nullptr;
};

ScratchDir* X11WindowTest::sDir = nullptr;
XvfbServer* X11WindowTest::sServer = nullptr;

TEST_F(X11WindowTest, PopupMenuWithKeysSkipsSeparatorsAndDisabledItems)
{
    ASSERT_NE(mGraphics->OpenWindow(nullptr), nullptr);
    IPopupMenu menu;
    FillMenu(menu);
    IPopupMenu* chosen = RunMenu(menu, [](Display* d, const XWindowAttributes&) {
        FakeKeys(d, {XK_Down, XK_Down, XK_Return});
    });
    ASSERT_EQ(chosen, &menu);
    EXPECT_EQ(menu.mChosenItemIndex, 2) << "Off, then past the separator to Soft";

    IPopupMenu again;
    FillMenu(again);
    chosen = RunMenu(again, [](Display* d, const XWindowAttributes&) {
        FakeKeys(d, {XK_Down, XK_Down, XK_Down, XK_Right});  // Off, Soft, past Hard to More, into it
        XWindowAttributes sub{};
        for (int i = 0; i < 500 && !FindMenuWindow(d, sub, 1); ++i)
            Sleep(0.01);
        FakeKeys(d, {XK_Down, XK_Down, XK_Return});
    });
    ASSERT_EQ(chosen, again.ItemAt(4).mSubmenu.get()) << "the submenu's model holds the choice";
    EXPECT_EQ(chosen->mChosenItemIndex, 1);
    EXPECT_EQ(again.mChosenItemIndex, -1);
}

TEST_F(X11WindowTest, PopupMenuClosedWithEscapeOrAClickOutsideChoosesNothing)
{
    ASSERT_NE(mGraphics->OpenWindow(nullptr), nullptr);
    IPopupMenu menu;
    FillMenu(menu);
    EXPECT_EQ(RunMenu(menu, [](Display* d, const XWindowAttributes&) { FakeKeys(d, {XK_Down, XK_Escape}); }), nullptr);
    EXPECT_EQ(menu.mChosenItemIndex, -1);
    EXPECT_EQ(RunMenu(menu, [](Display* d,
                               const XWindowAttributes& a) { FakeClick(d, a.x + a.width + 50, a.y + a.height + 50); }),
              nullptr);
    XWindowAttributes none{};
    EXPECT_EQ(FindMenuWindow(mDriver, none), 0u) << "the menu's windows are gone";
}

TEST_F(X11WindowTest, PopupMenuWithTheMouse)
{
    ASSERT_NE(mGraphics->OpenWindow(nullptr), nullptr);
    IPopupMenu menu;
    FillMenu(menu);
    int menuX = -1, menuY = -1;
    IPopupMenu* chosen = RunMenu(menu, [&](Display* d, const XWindowAttributes& a) {
        menuX = a.x;
        menuY = a.y;
        // Items are 20 pixels high below a 2-pixel margin, the separator 7: Soft is the third row.
        FakeClick(d, a.x + 30, a.y + 2 + 20 + 7 + 20 + 10);  // Hard: disabled, nothing happens
        FakeClick(d, a.x + 30, a.y + 2 + 20 + 7 + 10);       // Soft
    });
    ASSERT_EQ(chosen, &menu);
    EXPECT_EQ(menu.mChosenItemIndex, 2);
    // Opened 4 pixels below the rectangle's top left corner; the window of its own sits at 0, 0.
    EXPECT_EQ(menuX, 20);
    EXPECT_EQ(menuY, 34);
}

TEST_F(X11WindowTest, AWindowOfItsOwnThatTheUserCloses)
{
    void* window = mGraphics->OpenWindow(nullptr);
    ASSERT_NE(window, nullptr);
    const Window id = static_cast<Window>(reinterpret_cast<uintptr_t>(window));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(mDriver, id, &a));
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    XQueryTree(mDriver, id, &root, &parent, &children, &n);
    if (children)
        XFree(children);
    EXPECT_EQ(parent, DefaultRootWindow(mDriver)) << "a top-level window";
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(mDriver, id, &name));
    EXPECT_STREQ(name, mPlug.Title());
    XFree(name);
    EXPECT_TRUE(mGraphics->Idle());

    // What a window manager sends when the user closes the window.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(mDriver, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(mDriver, "WM_DELETE_WINDOW", False));
    XSendEvent(mDriver, id, False, NoEventMask, &e);
    XSync(mDriver, False);
    bool open = true;
    for (int i = 0; i < 300 && open; ++i)
    {
        open = mGraphics->Idle();
        Sleep(0.01);
    }
    EXPECT_FALSE(open);
    EXPECT_FALSE(mGraphics->IsWindowOpen());
    mGraphics->CloseWindow();
}
}  // namespace
