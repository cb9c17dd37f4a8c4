// The Cocoa layer in a real program: our Cocoa host (GNUstep under Xvfb)
// opens the editor through OpenWindow, as the AAX view would, and xdotool
// plays the user. Every wait is for an answer from the host, never a fixed
// delay, so the tests hold up on a loaded machine.
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "tests/editor/mac/CocoaHostSession.h"
#include "tests/support/RunProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The host's background (0.2, 0.4, 0.6).
constexpr uint32_t kHostRed = 51, kHostGreen = 102, kHostBlue = 153;

struct Rect
{
    int L = 0, T = 0, R = 0, B = 0, param = -1, maxLength = 0;
    std::string kind;
    int CX() const { return (L + R) / 2; }
    int CY() const { return (T + B) / 2; }
};

class CocoaHostTest : public ::testing::Test
{
protected:
    void Open(const std::vector<std::string>& env = {})
    {
        mSession = std::make_unique<CocoaHostSession>(env);
        ASSERT_TRUE(mSession->Ready()) << mSession->Problem();
        mSession->Send("controls");
        for (;;)
        {
            const std::string line = mSession->WaitFor("control");
            ASSERT_FALSE(line.empty()) << mSession->Transcript();
            if (line == "controls end")
                break;
            Rect r;
            int index = 0;
            char kind[32] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "control %d %d %d %d %d %d %31s %d", &index, &r.L, &r.T, &r.R, &r.B,
                                  &r.param, kind, &r.maxLength),
                      8);
            r.kind = kind;
            mControls.push_back(r);
        }
    }

    const Rect& Find(const std::string& kind, int param)
    {
        for (const Rect& r : mControls)
            if (r.kind == kind && r.param == param)
                return r;
        static const Rect none;
        ADD_FAILURE() << "no " << kind << " for parameter " << param;
        return none;
    }

    // Ticks of the redraw timer so far, and the host's clock in milliseconds.
    void Ticks(long& count, long& ms)
    {
        const std::string line = mSession->Ask("ticks", "ticks ");
        ASSERT_EQ(std::sscanf(line.c_str(), "ticks %ld %ld", &count, &ms), 2) << mSession->Transcript();
    }

    // Waits until the timer has ticked at least n times.
    void WaitForTicks(long n)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        long count = 0, ms = 0;
        while (std::chrono::steady_clock::now() < deadline)
        {
            Ticks(count, ms);
            if (count >= n)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "the timer ticked " << count << " times";
    }

    std::string State() { return mSession->Ask("state", "state "); }

    // Polls the host until its state line contains the text.
    bool WaitForState(const std::string& part)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (State().find(part) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    double Value(int p)
    {
        const std::string line = mSession->Ask("value " + std::to_string(p), "value ");
        int index = 0;
        double v = 0.0;
        EXPECT_EQ(std::sscanf(line.c_str(), "value %d %lf", &index, &v), 2) << mSession->Transcript();
        return v;
    }

    // GNUstep hands the very first quick click of a run its up before its
    // down: one click on the bare background settles that.
    void WarmUp()
    {
        ASSERT_TRUE(mSession->PointAt(440, 250));
        ASSERT_TRUE(mSession->Xdo({"click", "1"}));
        WaitForTicks(2);
    }

    // A double click on a parameter's caption opens its field; its second
    // press lands in the field, so the text is selected again (End,
    // Shift+Home) for typing to replace it.
    void OpenField(int param)
    {
        const Rect& caption = Find("caption", param);
        ASSERT_TRUE(mSession->PointAt(caption.CX(), caption.CY()));
        ASSERT_TRUE(mSession->Xdo({"click", "--repeat", "2", "--delay", "50", "1"}));
        ASSERT_TRUE(WaitForState("field 1 responder field")) << State();
        ASSERT_TRUE(mSession->Xdo({"key", "End", "shift+Home"}));
    }

    std::unique_ptr<CocoaHostSession> mSession;
    std::vector<Rect> mControls;
};

TEST_F(CocoaHostTest, PaintingShowsTheSnapshotOverTheHostBackground)
{
    // The logo as the snapshot shows it: its first frame.
    Open({"CIRRANE_HOST_CLOCK_MS=1"});
    WaitForTicks(3);
    const std::string grabbed = mSession->ScratchFolder() + "/view.png";
    const std::string expected = mSession->ScratchFolder() + "/snapshot.png";
    ASSERT_EQ(mSession->Ask("grab " + grabbed, "grab"), "grabbed");
    const ProgramRun tool = RunProgram(CIRRANE_TOOL, {"snapshot", expected});
    ASSERT_EQ(tool.exitCode, 0) << tool.err;

    auto view = KitLoadPng(grabbed);
    auto snapshot = KitLoadPng(expected);
    ASSERT_TRUE(view && snapshot);
    ASSERT_EQ(view->Width(), snapshot->Width());
    ASSERT_EQ(view->Height(), snapshot->Height());
    int differing = 0;
    std::string first;
    for (int y = 0; y < view->Height(); ++y)
        for (int x = 0; x < view->Width(); ++x)
        {
            // Premultiplied source over the opaque host colour.
            const uint32_t s = snapshot->Pixels()[y * snapshot->RowSpan() + x];
            const uint32_t a = s >> 24;
            auto over = [a](uint32_t src, uint32_t bg) { return src + (bg * (255 - a) + 127) / 255; };
            const uint32_t want = 0xFF000000u | over((s >> 16) & 0xFF, kHostRed) << 16 |
                                  over((s >> 8) & 0xFF, kHostGreen) << 8 | over(s & 0xFF, kHostBlue);
            const uint32_t got = view->Pixels()[y * view->RowSpan() + x] | 0xFF000000u;
            if (got != want && differing++ == 0)
            {
                std::ostringstream o;
                o << "first at " << x << "," << y << ": " << std::hex << got << " instead of " << want;
                first = o.str();
            }
        }
    EXPECT_EQ(differing, 0) << first;
}

TEST_F(CocoaHostTest, RedrawTimerTicksTwentyFiveTimesASecond)
{
    Open();
    WaitForTicks(2);
    long n0 = 0, t0 = 0, n1 = 0, t1 = 0;
    Ticks(n0, t0);
    long paints0 = 0;
    std::sscanf(mSession->Ask("paints", "paints ").c_str(), "paints %ld", &paints0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    Ticks(n1, t1);
    long paints1 = 0;
    std::sscanf(mSession->Ask("paints", "paints ").c_str(), "paints %ld", &paints1);
    long gaps = 0, median = 0;
    std::sscanf(mSession->Ask("interval", "interval ").c_str(), "interval %ld %ld", &gaps, &median);
    // The period from the median gap between ticks over the 4 s: a process
    // that a loaded machine leaves without the processor for a while loses
    // ticks (Cocoa skips the missed ones), but not the gaps' median.
    ASSERT_GT(gaps, 50);
    EXPECT_NEAR(1000.0 / static_cast<double>(median), 25.0, 2.5) << median << " ms between ticks";
    // Counted against the clock: never faster than 25 Hz + 10 %.
    const double counted = (n1 - n0) * 1000.0 / static_cast<double>(t1 - t0);
    EXPECT_LE(counted, 27.5) << (n1 - n0) << " ticks in " << (t1 - t0) << " ms";
    // The animated logo keeps asking for paints.
    EXPECT_GT(paints1, paints0);
}

TEST_F(CocoaHostTest, MouseClicksCountsButtonsModifiersAndWheel)
{
    Open();
    WarmUp();
    // Two spots on the probe, taken in turn: a click away from the last one
    // starts a new click count.
    const int spots[2][2] = {{30, 320}, {70, 360}};
    int turn = 0;
    auto next = [&](std::string& at) {
        const int* s = spots[turn++ % 2];
        at = " " + std::to_string(s[0]) + " " + std::to_string(s[1]) + " ";
        return mSession->PointAt(s[0], s[1]);
    };
    std::string at;

    ASSERT_TRUE(next(at));
    ASSERT_TRUE(mSession->Xdo({"click", "1"}));
    EXPECT_EQ(mSession->WaitFor("probe down"), "probe down" + at + "L----") << mSession->Transcript();
    EXPECT_EQ(mSession->WaitFor("probe up"), "probe up" + at + "L----");

    ASSERT_TRUE(next(at));
    ASSERT_TRUE(mSession->Xdo({"click", "--repeat", "2", "--delay", "50", "1"}));
    EXPECT_EQ(mSession->WaitFor("probe down"), "probe down" + at + "L----") << mSession->Transcript();
    EXPECT_EQ(mSession->WaitFor("probe up"), "probe up" + at + "L----");
    EXPECT_EQ(mSession->WaitFor("probe dbl"), "probe dbl" + at + "L----") << mSession->Transcript();
    EXPECT_EQ(mSession->WaitFor("probe up"), "probe up" + at + "L----");

    ASSERT_TRUE(next(at));
    ASSERT_TRUE(mSession->Xdo({"click", "3"}));
    EXPECT_EQ(mSession->WaitFor("probe down"), "probe down" + at + "-R---") << mSession->Transcript();
    EXPECT_EQ(mSession->WaitFor("probe up"), "probe up" + at + "-R---");

    const struct
    {
        const char* key;
        const char* keys;
    } modifiers[] = {{"shift", "L-S--"}, {"ctrl", "L--C-"}, {"alt", "L---A"}, {"super", "LR---"}};
    for (const auto& m : modifiers)
    {
        ASSERT_TRUE(next(at));
        ASSERT_TRUE(mSession->Xdo({"keydown", m.key, "click", "1", "keyup", m.key}));
        EXPECT_EQ(mSession->WaitFor("probe down"), "probe down" + at + m.keys) << m.key << "\n"
                                                                               << mSession->Transcript();
        EXPECT_EQ(mSession->WaitFor("probe up"), "probe up" + at + m.keys) << m.key;
    }

    // Wheel notches: one line each, up positive.
    ASSERT_TRUE(mSession->Xdo({"click", "4"}));
    EXPECT_EQ(mSession->WaitFor("probe wheel"), "probe wheel" + at + "L---- 1.000") << mSession->Transcript();
    ASSERT_TRUE(mSession->Xdo({"click", "5"}));
    EXPECT_EQ(mSession->WaitFor("probe wheel"), "probe wheel" + at + "L---- -1.000");
    EXPECT_EQ(mSession->Transcript().find("probe dbl", mSession->Transcript().find("probe dbl") + 1), std::string::npos)
        << "one double click only";
}

TEST_F(CocoaHostTest, DragOnTheAzimuthKnobGoesThroughTheHostEditGestures)
{
    Open();
    WarmUp();
    const Rect& knob = Find("knob", 0);
    const double before = Value(0);
    ASSERT_TRUE(mSession->PointAt(knob.CX(), knob.CY()));
    ASSERT_TRUE(mSession->Xdo({"mousedown", "1"}));
    for (int step = 1; step <= 5; ++step)
        ASSERT_TRUE(mSession->PointAt(knob.CX(), knob.CY() - 8 * step));
    ASSERT_TRUE(mSession->Xdo({"mouseup", "1"}));
    std::string edits;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (edits.find(" end:0") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        edits = mSession->Ask("edits", "edits");
    // One gesture: begin, the values, end.
    EXPECT_EQ(edits.rfind("edits begin:0 send:0", 0), 0u) << edits;
    EXPECT_NE(edits.find("send:0 end:0"), std::string::npos) << edits;
    EXPECT_EQ(edits.find("begin:0", 12), std::string::npos) << edits;
    EXPECT_NE(Value(0), before);
}

TEST_F(CocoaHostTest, KeysReachTheCoreWithTheTableCodesAndThenTheHost)
{
    Open();
    WarmUp();
    // Keys go to the control under the last mouse position.
    ASSERT_TRUE(mSession->PointAt(50, 340));
    ASSERT_TRUE(mSession->Xdo({"click", "1"}));
    ASSERT_FALSE(mSession->WaitFor("probe up").empty()) << mSession->Transcript();
    const struct
    {
        const char* key;
        int code;
        const char* host;  // what the host's view receives afterwards
    } keys[] = {
        {"Up", 1, nullptr},         {"Down", 2, nullptr},    {"Left", 3, nullptr},    {"Right", 4, nullptr},
        {"space", 0, "host key  "}, {"q", 31, "host key q"}, {"7", 12, "host key 7"},
    };
    for (const auto& k : keys)
    {
        ASSERT_TRUE(mSession->Xdo({"key", k.key}));
        EXPECT_EQ(mSession->WaitFor("probe key"), "probe key 50 340 L---- " + std::to_string(k.code))
            << k.key << "\n"
            << mSession->Transcript();
        // Unhandled by the core, so the host's view gets it too.
        const std::string host = mSession->WaitFor("host key");
        if (k.host)
            EXPECT_EQ(host, k.host) << k.key;
        else
            EXPECT_FALSE(host.empty()) << k.key;
    }
    // A modifier change reaches the core as -1, with the keys held.
    ASSERT_TRUE(mSession->Xdo({"keydown", "shift"}));
    EXPECT_EQ(mSession->WaitFor("probe key"), "probe key 50 340 L-S-- -1") << mSession->Transcript();
    ASSERT_TRUE(mSession->Xdo({"keyup", "shift"}));
    EXPECT_EQ(mSession->WaitFor("probe key"), "probe key 50 340 L---- -1");
    // Tab goes straight to the host.
    ASSERT_TRUE(mSession->Xdo({"key", "Tab"}));
    EXPECT_EQ(mSession->WaitFor("host key"), "host key \t");
    ASSERT_TRUE(mSession->Xdo({"key", "x"}));
    EXPECT_EQ(mSession->WaitFor("probe key"), "probe key 50 340 L---- 38");
    EXPECT_EQ(mSession->Transcript().find("probe key 50 340 L---- -2"), std::string::npos);
}

TEST_F(CocoaHostTest, TypedValueIsFilteredLimitedAndAppliedOnReturn)
{
    Open();
    WarmUp();
    OpenField(0);
    // The letters are refused and the field stops at the editor's own limit.
    ASSERT_TRUE(mSession->Xdo({"type", "--delay", "20", "12a3.4b5678"}));
    const std::string kept = std::string("123.45678").substr(0, static_cast<size_t>(Find("caption", 0).maxLength));
    ASSERT_TRUE(WaitForState("text " + kept + "|")) << State();
    ASSERT_TRUE(mSession->Xdo({"key", "Return"}));
    ASSERT_TRUE(WaitForState("field 0 responder view")) << State();
    EXPECT_NEAR(Value(0), std::strtod(kept.c_str(), nullptr), 1e-6) << mSession->Ask("edits", "edits");
}

TEST_F(CocoaHostTest, RemovingTheViewWithAFieldOpenDropsTheTextAndStopsTheTimerOnce)
{
    Open();
    WarmUp();
    const double before = Value(1);
    OpenField(1);
    ASSERT_TRUE(mSession->Xdo({"type", "--delay", "20", "33"}));
    ASSERT_TRUE(WaitForState("text 33|")) << State();

    ASSERT_EQ(mSession->Ask("remove", "removed"), "removed");
    EXPECT_NE(State().find("state open 0 field 0 responder other closes 1 text |"), std::string::npos) << State();
    EXPECT_EQ(Value(1), before);
    // No tick after the removal: the count stays put while the host runs on.
    long n0 = 0, t0 = 0, n1 = 0, t1 = 0;
    Ticks(n0, t0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Ticks(n1, t1);
    EXPECT_EQ(n1, n0);

    // Opened again, the editor has a timer of its own; closing it is a second close.
    ASSERT_EQ(mSession->Ask("open", "opened"), "opened");
    WaitForTicks(n1 + 3);
    ASSERT_EQ(mSession->Ask("remove", "removed"), "removed");
    EXPECT_NE(State().find("closes 2"), std::string::npos) << State();
}

TEST_F(CocoaHostTest, PopupMenuKeepsTheTimerRunningAndReturnsTheHeldItem)
{
    Open();
    WarmUp();
    mSession->Send("popup");
    ASSERT_FALSE(mSession->WaitFor("popup opening").empty());
    std::string item;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((item = mSession->Ask("menuitem 2", "menuitem ")) == "menuitem none" &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int index = 0, x = 0, y = 0;
    char title[64] = {};
    ASSERT_EQ(std::sscanf(item.c_str(), "menuitem %d %d %d %63[^\n]", &index, &x, &y, title), 4) << item;
    EXPECT_STREQ(title, "03: Right");

    // While the menu is tracked the timer goes on.
    long n0 = 0, t0 = 0;
    Ticks(n0, t0);
    WaitForTicks(n0 + 5);

    // Press, hold and release on the item (a quick click would close the menu
    // with no choice).
    ASSERT_TRUE(mSession->Xdo({"mousemove", std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(mSession->Xdo({"mousedown", "1", "sleep", "0.3", "mouseup", "1"}));
    EXPECT_EQ(mSession->WaitFor("popup "), "popup chosen 2") << mSession->Transcript();
}

TEST_F(CocoaHostTest, TimerKeepsRunningWhileTheHostIsInAModalLoop)
{
    Open();
    WaitForTicks(2);
    mSession->Send("modal");
    ASSERT_FALSE(mSession->WaitFor("modal running").empty());
    long n0 = 0, t0 = 0;
    Ticks(n0, t0);
    WaitForTicks(n0 + 5);
    mSession->Send("endmodal");
    EXPECT_FALSE(mSession->WaitFor("modal ended").empty()) << mSession->Transcript();
}

TEST_F(CocoaHostTest, HelpButtonOpensTheManualFromTheBundle)
{
    Open();
    WarmUp();
    const Rect& help = mControls[10];
    ASSERT_TRUE(mSession->PointAt(help.CX(), help.CY()));
    ASSERT_TRUE(mSession->Xdo({"click", "1"}));
    const std::string line = mSession->WaitFor("document ");
    EXPECT_NE(line.find("CirraneCocoaHost.bundle/Resources/OV-Cirrane_manual-EN.pdf"), std::string::npos) << line;
}

}  // namespace
