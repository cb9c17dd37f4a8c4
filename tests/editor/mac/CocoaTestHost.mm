// A small Cocoa host for the window layer's tests: an NSWindow whose content
// view is the parent, the Cirrane editor opened in it through OpenWindow as
// a host adapter would, and a command line on standard input for the test
// (one command a line, answers on standard output). Settings come from the
// environment, never from arguments: GNUstep takes a bare argument for a
// document to open.
//   CIRRANE_HOST_CLOCK_MS  a fixed editor clock (the logo's moment), else the wall clock
#import "editor/mac/CocoaCompat.h"
#import "editor/mac/IGraphicsCocoa.h"

#include "editor/CirraneEditor.h"
#include "editor/IControl.h"
#include "editor/ICaptionControl.h"
#include "editor/IKnobMultiControl.h"
#include "editor/IPopupMenu.h"
#include "editor/MillisecondClock.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "editor/mac/CocoaCirraneEditor.h"
#include "editor/mac/IGraphicsMac.h"
#include "tests/editor/EditorTestPlug.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The host's own background, behind and around the editor.
const double kHostRed = 0.2, kHostGreen = 0.4, kHostBlue = 0.6;
const int kMargin = 20;  // host pixels around the editor

uint64_t SteadyMs();

std::atomic<uint64_t> sClockCalls{0};
uint64_t sFixedClock = 0;
// When the last ticks came (steady milliseconds); main thread only.
std::vector<uint64_t> sTickTimes;

// Every redraw tick asks the logo for its frame, which reads the clock once:
// the calls count the ticks.
uint64_t CountingClock()
{
    sClockCalls.fetch_add(1);
    if (sTickTimes.size() >= 1000)
        sTickTimes.erase(sTickTimes.begin(), sTickTimes.begin() + 500);
    sTickTimes.push_back(SteadyMs());
    if (sFixedClock)
        return sFixedClock;
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void Say(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string KeysText(const IMouseKeys& k)
{
    std::string s;
    s += k.L ? 'L' : '-';
    s += k.R ? 'R' : '-';
    s += k.S ? 'S' : '-';
    s += k.C ? 'C' : '-';
    s += k.A ? 'A' : '-';
    return s;
}

// An invisible control on a bare part of the artwork that reports what the
// core hands it.
class ProbeControl : public IControl
{
public:
    ProbeControl(IEditorParams* plug, const IRECT& rect) : IControl(plug, rect) {}

    bool Draw(IGraphics&) override { return true; }
    void OnMouseDown(int x, int y, const IMouseKeys& k) override { Report("down", x, y, k); }
    void OnMouseUp(int x, int y, const IMouseKeys& k) override { Report("up", x, y, k); }
    bool OnMouseDblClick(int x, int y, const IMouseKeys& k) override
    {
        Report("dbl", x, y, k);
        return true;
    }
    void OnMouseDrag(int x, int y, int, int, const IMouseKeys& k) override { Report("drag", x, y, k); }
    void OnMouseWheel(int x, int y, const IMouseKeys& k, double delta) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), " %.3f", delta);
        Report("wheel", x, y, k, text);
    }
    bool OnKeyDown(int x, int y, int key, const IMouseKeys& k) override
    {
        Report("key", x, y, k, " " + std::to_string(key));
        return false;
    }

private:
    void Report(const char* what, int x, int y, const IMouseKeys& k, const std::string& extra = "")
    {
        Say(std::string("probe ") + what + " " + std::to_string(x) + " " + std::to_string(y) + " " + KeysText(k) +
            extra);
    }
};

// The editor as the host holds it, counting paints and the closes that found
// the view open.
class HostGraphics : public IGraphicsMac
{
public:
    using IGraphicsMac::IGraphicsMac;
    bool DrawToScreen() override
    {
        ++mPaints;
        return IGraphicsMac::DrawToScreen();
    }
    void CloseWindow() override
    {
        if (IsWindowOpen())
            ++mCloses;
        IGraphicsMac::CloseWindow();
    }
    std::atomic<int> mPaints{0};
    int mCloses = 0;
};

EditorTestPlug* sPlug = nullptr;
HostGraphics* sGraphics = nullptr;
NSWindow* sWindow = nil;
NSView* sParent = nil;

// The menu view inside a menu's window, or nil.
NSMenuView* FindMenuView(NSView* view)
{
    if ([view isKindOfClass: [NSMenuView class]])
        return (NSMenuView*)view;
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i)
        if (NSMenuView* found = FindMenuView([subviews objectAtIndex: i]))
            return found;
    return nil;
}

bool RecordDocument(const std::string& path)
{
    Say("document " + path);
    return true;
}
}  // namespace

// The host's part of the window: paints its own background and reports the
// keys the editor passes on.
@interface HostContentView : NSView
@end

@implementation HostContentView
- (void) drawRect: (NSRect)rect
{
    [[NSColor colorWithDeviceRed: kHostRed green: kHostGreen blue: kHostBlue alpha: 1.0] set];
    NSRectFill(rect);
}
- (BOOL) acceptsFirstResponder
{
    return YES;
}
- (void) keyDown: (NSEvent*)event
{
    Say(std::string("host key ") + [[event charactersIgnoringModifiers] UTF8String]);
}
@end

@interface HostCommands : NSObject
- (void) readCommands: (id)unused;
- (void) run: (NSString*)line;
@end

@implementation HostCommands

- (void) readCommands: (id)unused
{
    (void)unused;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSArray* modes = [NSArray arrayWithObjects: NSDefaultRunLoopMode, NSEventTrackingRunLoopMode,
                                                NSModalPanelRunLoopMode, nil];
    char line[4096];
    while (std::fgets(line, sizeof(line), stdin))
    {
        line[std::strcspn(line, "\r\n")] = '\0';
        NSString* command = [[NSString alloc] initWithUTF8String: line];
        [self performSelectorOnMainThread: @selector(run:) withObject: command waitUntilDone: NO modes: modes];
        [command release];
    }
    // The test went away: nothing is left to drive this host.
    _exit(0);
    [pool release];
}

- (void) run: (NSString*)command
{
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    const std::string line = [command UTF8String];
    const std::string name = line.substr(0, line.find(' '));
    const std::string arg = line.size() > name.size() ? line.substr(name.size() + 1) : std::string();
    IGraphicsCocoa_vCirrane_aax* view = (IGraphicsCocoa_vCirrane_aax*)sGraphics->View();
    if (name == "ticks")
        Say("ticks " + std::to_string(sClockCalls.load()) + " " + std::to_string(SteadyMs()));
    else if (name == "interval")
    {
        // The median time between the last ticks, in milliseconds: the
        // timer's period, whatever ticks a starved process lost.
        std::vector<uint64_t> gaps;
        for (size_t i = 1; i < sTickTimes.size(); ++i)
            gaps.push_back(sTickTimes[i] - sTickTimes[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        Say("interval " + std::to_string(gaps.size()) + " " +
            std::to_string(gaps.empty() ? 0 : gaps[gaps.size() / 2]));
    }
    else if (name == "paints")
        Say("paints " + std::to_string(sGraphics->mPaints.load()));
    else if (name == "controls")
    {
        for (int i = 0; i < sGraphics->ControlCount(); ++i)
        {
            IControl* c = sGraphics->ControlAt(i);
            const char* kind = dynamic_cast<IKnobMultiControl*>(c) ? "knob"
                               : dynamic_cast<ICaptionControl*>(c) ? "caption"
                               : dynamic_cast<ProbeControl*>(c)    ? "probe"
                                                                   : "other";
            const IRECT& r = c->Rect();
            Say("control " + std::to_string(i) + " " + std::to_string(r.L) + " " + std::to_string(r.T) + " " +
                std::to_string(r.R) + " " + std::to_string(r.B) + " " + std::to_string(c->ParamIdx()) + " " + kind +
                " " + std::to_string(c->EntryMaxLength()));
        }
        Say("controls end");
    }
    else if (name == "origin")
    {
        // The X screen position of the view's top-left corner.
        NSView* v = view ? (NSView*)view : sParent;
        const NSPoint topLeft = [v convertPoint: NSMakePoint(0, [v frame].size.height) toView: nil];
        const NSPoint screen = [sWindow convertBaseToScreen: topLeft];
        const double screenHeight = [[sWindow screen] frame].size.height;
        char text[128];
        std::snprintf(text, sizeof(text), "origin %.0f %.0f", screen.x, screenHeight - screen.y);
        Say(text);
    }
    else if (name == "edits")
    {
        std::string all = "edits";
        for (const std::string& e : sPlug->mEdits)
            all += " " + e.substr(0, e.find(' ')) + ":" + e.substr(e.find(' ') + 1);
        Say(all);
    }
    else if (name == "value")
    {
        const int p = std::atoi(arg.c_str());
        char text[128];
        std::snprintf(text, sizeof(text), "value %d %.6f", p, sPlug->ParamAt(p)->Value());
        Say(text);
    }
    else if (name == "state")
    {
        NSResponder* first = [sWindow firstResponder];
        std::string responder = "other";
        if (view && first == view)
            responder = "view";
        else if (first == sParent)
            responder = "host";
        else if (view && view->mTextFieldView && (first == view->mTextFieldView ||
                                                  first == [sWindow fieldEditor: NO forObject: view->mTextFieldView]))
            responder = "field";
        std::string text;
        if (view && view->mTextFieldView)
        {
            NSText* editor = [sWindow fieldEditor: NO forObject: view->mTextFieldView];
            text = [(editor ? [editor string] : [view->mTextFieldView stringValue]) UTF8String];
        }
        Say(std::string("state open ") + (sGraphics->IsWindowOpen() ? "1" : "0") + " field " +
            (view && view->mTextFieldView ? "1" : "0") + " responder " + responder + " closes " +
            std::to_string(sGraphics->mCloses) + " text " + text + "|");
    }
    else if (name == "grab")
    {
        // The view's pixels as the window shows them.
        [view lockFocus];
        NSBitmapImageRep* rep = [[NSBitmapImageRep alloc] initWithFocusedViewRect: [view bounds]];
        [view unlockFocus];
        bool written = false;
        if (rep)
        {
            const int w = static_cast<int>([rep pixelsWide]);
            const int h = static_cast<int>([rep pixelsHigh]);
            auto image = KitMemBitmap::Create(w, h);
            const int spp = static_cast<int>([rep samplesPerPixel]);
            const unsigned char* data = [rep bitmapData];
            const long rowBytes = static_cast<long>([rep bytesPerRow]);
            if (image && data && (spp == 3 || spp == 4) && [rep bitsPerSample] == 8 && ![rep isPlanar])
            {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        const unsigned char* p = data + y * rowBytes + x * spp;
                        const uint32_t a = spp == 4 ? p[3] : 255;
                        image->Pixels()[y * image->RowSpan() + x] = (a << 24) | (uint32_t(p[0]) << 16) |
                                                                    (uint32_t(p[1]) << 8) | uint32_t(p[2]);
                    }
                image->MarkDirty();
                written = KitWritePng(*image, arg);
            }
            [rep release];
        }
        Say(written ? "grabbed" : "grab failed");
    }
    else if (name == "popup")
    {
        IPopupMenu menu;
        menu.mPrefix = 2;
        menu.AddItem("Left");
        menu.AddItem("Centre", IPopupMenuItem::kChecked);
        menu.AddItem("Right");
        Say("popup opening");
        IPopupMenu* chosen = sGraphics->OpenPopupMenu(menu, IRECT(120, 200, 220, 216));
        Say(chosen ? "popup chosen " + std::to_string(chosen->mChosenItemIndex) : std::string("popup none"));
    }
    else if (name == "modal")
    {
        // A modal panel of the host's, until "endmodal".
        NSPanel* panel = [[NSPanel alloc] initWithContentRect: NSMakeRect(600, 300, 120, 80)
                                                    styleMask: NSTitledWindowMask
                                                      backing: NSBackingStoreBuffered
                                                        defer: NO];
        Say("modal running");
        [NSApp runModalForWindow: panel];
        [panel orderOut: nil];
        [panel release];
        Say("modal ended");
    }
    else if (name == "endmodal")
    {
        // The modal loop looks at the request with its next event.
        [NSApp stopModal];
        [NSApp postEvent: [NSEvent otherEventWithType: NSEventTypeApplicationDefined location: NSZeroPoint
                                        modifierFlags: 0 timestamp: 0 windowNumber: 0 context: nil subtype: 0
                                                data1: 0 data2: 0]
                 atStart: NO];
    }
    else if (name == "menuitem")
    {
        // Where item N of the open popup menu is on the X screen.
        const int item = std::atoi(arg.c_str());
        std::string answer = "menuitem none";
        NSArray* windows = [NSApp windows];
        for (NSUInteger i = 0; i < [windows count]; ++i)
        {
            NSWindow* w = [windows objectAtIndex: i];
            NSView* content = [w contentView];
            if (w == sWindow || ![w isVisible])
                continue;
            NSMenuView* menuView = FindMenuView(content);
            if (!menuView)
                continue;
            if ([[menuView menu] numberOfItems] <= item || [[[menuView menu] itemAtIndex: 0] target] == nil)
                continue;
            const NSRect r = [menuView rectOfItemAtIndex: item];
            const NSPoint centre = [w convertBaseToScreen: [menuView convertPoint: NSMakePoint(NSMidX(r), NSMidY(r))
                                                                          toView: nil]];
            const double screenHeight = [[w screen] frame].size.height;
            char text[128];
            std::snprintf(text, sizeof(text), "menuitem %d %.0f %.0f %s", item, centre.x, screenHeight - centre.y,
                          [[[[menuView menu] itemAtIndex: item] title] UTF8String]);
            answer = text;
        }
        Say(answer);
    }
    else if (name == "remove")
    {
        [view removeFromSuperview];
        Say("removed");
    }
    else if (name == "open")
    {
        sGraphics->OpenWindow(sParent);
        [(NSView*)sGraphics->View() setFrameOrigin: NSMakePoint(kMargin, kMargin)];
        Say("opened");
    }
    else if (name == "quit")
    {
        Say("bye");
        _exit(0);
    }
    else
        Say("unknown " + line);
    [pool release];
}

@end

int main()
{
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    if (const char* fixed = std::getenv("CIRRANE_HOST_CLOCK_MS"))
        sFixedClock = std::strtoull(fixed, nullptr, 10);
    SetMillisecondClockSource(CountingClock);
    IGraphicsMac::SetDocumentOpener(RecordDocument);
    // The keys as on a Mac keyboard: Alt is Option, Super is Command
    // (GNUstep takes Alt for Command unless told otherwise). A generous
    // double-click time, so a busy machine cannot split a double click; the
    // tests start a new click count by moving instead.
    NSDictionary* keys = [NSDictionary dictionaryWithObjectsAndKeys: @"Alt_L", @"GSFirstAlternateKey", @"Alt_R",
                                                                     @"GSSecondAlternateKey", @"Super_L",
                                                                     @"GSFirstCommandKey", @"Super_R",
                                                                     @"GSSecondCommandKey", @"1500",
                                                                     @"GSDoubleClickTime", nil];
    [[NSUserDefaults standardUserDefaults] registerDefaults: keys];
    [NSApplication sharedApplication];

    sPlug = new EditorTestPlug();
    // The plug-in's own set, as `cirrane snapshot` shows it.
    FileChoice shipped;
    shipped.name = "MIT KEMAR (shipped)";
    sPlug->SetFileChoice(shipped);
    auto graphics = std::make_unique<HostGraphics>(sPlug, kCirraneEditorWidth, kCirraneEditorHeight);
    sGraphics = graphics.get();
    SetUpCocoaCirraneEditor(*sPlug, *sGraphics);
    // A strip left of the Width knob, over the Quality toggle: it draws nothing and takes every event there.
    sGraphics->AttachControl(new ProbeControl(sPlug, IRECT(10, 300, 90, 380)));
    sPlug->AttachEditor(std::move(graphics));

    const NSRect frame = NSMakeRect(40, 40, kCirraneEditorWidth + 2 * kMargin, kCirraneEditorHeight + 2 * kMargin);
    sWindow = [[NSWindow alloc] initWithContentRect: frame
                                          styleMask: NSTitledWindowMask
                                            backing: NSBackingStoreBuffered
                                              defer: NO];
    sParent = [[HostContentView alloc] initWithFrame: frame];
    [sWindow setContentView: sParent];
    [sWindow makeKeyAndOrderFront: nil];
    NSView* editorView = (NSView*)sGraphics->OpenWindow(sParent);
    [editorView setFrameOrigin: NSMakePoint(kMargin, kMargin)];

    HostCommands* commands = [[HostCommands alloc] init];
    [NSThread detachNewThreadSelector: @selector(readCommands:) toTarget: commands withObject: nil];
    Say("ready");
    [NSApp run];
    [pool release];
    return 0;
}
