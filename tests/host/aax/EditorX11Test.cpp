// The editor in the host's window, on an X server the test starts: the view
// container carries an X11 window of the test's as the native parent. AAX
// names no Linux view type; the test host passes AAX_eViewContainer_Type_NULL
// and the window id as the pointer, which the editor's X11 layer takes as its
// parent. Driven with XTest from the test's own connection; every wait is for
// a condition, with a bound far above what a busy machine needs.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

#include "tests/host/aax/AaxTestHost.h"
#include "tests/host/lv2/Subprocess.h"
#include "tests/host/lv2/XvfbServer.h"
#include "tests/support/XInput.h"

namespace
{
constexpr int kGainKnobX = 272 + 36;  // the Gain knob's centre in the editor (72 x 72 at 272, 290)
constexpr int kGainKnobY = 290 + 36;

// The first mapped child of parent, or 0.
Window MappedChild(Display* d, Window parent)
{
    Window root = 0, up = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, parent, &root, &up, &children, &n) != 0)
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable)
                found = children[i];
        }
        XFree(children);
    }
    return found;
}

// Runs the host's timer until done() holds; false when it never does within 20 s.
bool TimerUntil(AaxEditorHost& editor, const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until)
    {
        editor.Gui().TimerWakeup();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool Released(HostController& controller, const char* id)
{
    for (const HostAutomationEvent& e : controller.Events())
        if (e.kind == HostAutomationEvent::kRelease && e.id == id)
            return true;
    return false;
}

TEST(AaxEditorX11, OpensInTheHostWindowADragReachesTheHostAndDeletingTheContainerClosesItOnce)
{
    ScratchDir dir("aax-x11");
    XvfbServer server(dir);
    ASSERT_TRUE(server.Ready()) << server.Log();
    setenv("DISPLAY", server.Name().c_str(), 1);  // the editor opens a connection of its own
    Display* d = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(d, nullptr);
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 600, 600, 0, 0, 0);
    XSelectInput(d, parent, SubstructureNotifyMask);
    XMapWindow(d, parent);
    XSync(d, False);

    AaxInstance instance(0, 44100.0f);
    {
        AaxEditorHost editor(instance);
        editor.OpenView(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)));
        Window child = 0;
        ASSERT_TRUE(TimerUntil(editor, [&] { return (child = MappedChild(d, parent)) != 0; }));
        XWindowAttributes a;
        XGetWindowAttributes(d, child, &a);
        EXPECT_EQ(a.width, 454);
        EXPECT_EQ(a.height, 448);

        int rootX = 0, rootY = 0;
        Window unused = 0;
        XTranslateCoordinates(d, child, DefaultRootWindow(d), kGainKnobX, kGainKnobY, &rootX, &rootY, &unused);
        FakeDrag(d, rootX, rootY, rootX, rootY - 20, 4);
        ASSERT_TRUE(TimerUntil(editor, [&] { return Released(instance.Controller(), "4"); }));
        const std::vector<HostAutomationEvent> events = instance.Controller().Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().kind, HostAutomationEvent::kTouch);
        EXPECT_EQ(events.back().kind, HostAutomationEvent::kRelease);
        bool set = false;
        for (const HostAutomationEvent& e : events)
        {
            EXPECT_EQ(e.id, "4");
            set = set || e.kind == HostAutomationEvent::kSet;
        }
        EXPECT_TRUE(set);

        editor.CloseView();
        editor.CloseView();
    }
    XSync(d, False);
    int destroyed = 0;
    while (XPending(d) > 0)
    {
        XEvent e;
        XNextEvent(d, &e);
        destroyed += e.type == DestroyNotify ? 1 : 0;
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(MappedChild(d, parent), 0u);
    XCloseDisplay(d);
}
}  // namespace
