#include "editor/x11/IGraphicsX11.h"

#include "editor/EntryFilter.h"
#include "editor/IControl.h"
#include "editor/IPopupMenu.h"
#include "editor/OpenDocument.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitBlit.h"
#include "editor/x11/X11Blitter.h"
#include "editor/x11/X11ErrorTrap.h"
#include "editor/x11/X11Keys.h"
#include "editor/x11/X11PopupMenu.h"
#include "editor/x11/X11Screen.h"
#include "framework/IEffectBase.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

IRECT Clip(const IRECT& r, int w, int h)
{
    const IRECT c(std::max(r.L, 0), std::max(r.T, 0), std::min(r.R, w), std::min(r.B, h));
    return c.R > c.L && c.B > c.T ? c : IRECT();
}

// An XInput2 event's modifiers and held buttons as a core event's state mask.
unsigned CoreState(const XIModifierState& mods, const XIButtonState& buttons)
{
    unsigned state = static_cast<unsigned>(mods.effective) & 0xffu;
    for (int b = 1; b <= 5; ++b)
        if (b < buttons.mask_len * 8 && XIMaskIsSet(buttons.mask, b))
            state |= static_cast<unsigned>(Button1Mask) << (b - 1);
    return state;
}

// The vertical scroll valuators of every slave pointer.
std::vector<X11ScrollAxis> QueryScrollAxes(Display* display)
{
    std::vector<X11ScrollAxis> axes;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
    {
        if (devices[i].use != XISlavePointer)
            continue;
        for (int c = 0; c < devices[i].num_classes; ++c)
        {
            if (devices[i].classes[c]->type != XIScrollClass)
                continue;
            const auto* scroll = reinterpret_cast<const XIScrollClassInfo*>(devices[i].classes[c]);
            if (scroll->scroll_type == XIScrollTypeVertical)
                axes.push_back({devices[i].deviceid, scroll->number, scroll->increment});
        }
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return axes;
}
}  // namespace

IGraphicsX11::IGraphicsX11(IEffectBase* plug, int width, int height, int frameRate, std::string dataFolder)
    : IGraphics(plug, width, height, frameRate), mFiles(std::move(dataFolder)), mPacer(FrameRate())
{
}

IGraphicsX11::~IGraphicsX11()
{
    CloseWindow();
}

void* IGraphicsX11::OpenWindow(void* parent)
{
    if (mDisplay)
        return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow));
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
        return nullptr;
    mScale = X11ScaleFromResources(XResourceManagerString(mDisplay));
    mOwnWindow = parent == nullptr;
    mParent = mOwnWindow ? DefaultRootWindow(mDisplay) : static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    mWindowGone = false;

    XSetWindowAttributes a{};
    a.background_pixmap = None;  // exposes do not clear: the editor paints every pixel
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | KeyPressMask |
                   KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
    const unsigned w = static_cast<unsigned>(Width() * mScale), h = static_cast<unsigned>(Height() * mScale);
    {
        X11ErrorTrap trap(mDisplay);
        mWindow = XCreateWindow(mDisplay, mParent, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixmap | CWBitGravity | CWEventMask, &a);
        if (trap.Failed())
            mWindow = 0;
    }
    if (!mWindow)
    {
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
        return nullptr;
    }
    if (mOwnWindow)
    {
        XStoreName(mDisplay, mWindow, Plug() ? Plug()->EffectName() : "Editor");
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = static_cast<int>(w);
        hints->min_height = hints->max_height = static_cast<int>(h);
        XSetWMNormalHints(mDisplay, mWindow, hints);
        XFree(hints);
        Atom del = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(mDisplay, mWindow, &del, 1);
        mDeleteAtom = del;
    }
    SelectXInput2();
    XWindowAttributes wa{};
    XGetWindowAttributes(mDisplay, mWindow, &wa);
    mBlitter = std::make_unique<X11Blitter>(mDisplay, mWindow, wa.visual, wa.depth, Width(), Height(), mScale);
    mComposed = KitMemBitmap::Create(Width(), Height());
    XMapWindow(mDisplay, mWindow);
    XFlush(mDisplay);
    mPending = IRECT(0, 0, Width(), Height());
    return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow));
}

void IGraphicsX11::CloseWindow()
{
    if (!mDisplay)
        return;
    mField.Close();
    mEdControl = nullptr;
    mEdParam = nullptr;
    mBlitter.reset();
    if (!mWindowGone)
    {
        // The host may have destroyed its parent, and ours with it, already.
        X11ErrorTrap trap(mDisplay);
        XDestroyWindow(mDisplay, mWindow);
    }
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    mWindow = 0;
    mXiOpcode = -1;
    mScroll.SetAxes({});
    mPending = IRECT();
}

bool IGraphicsX11::IsWindowOpen()
{
    return mDisplay != nullptr && !mWindowGone;
}

bool IGraphicsX11::SharedMemory() const
{
    return mBlitter && mBlitter->SharedMemory();
}

bool IGraphicsX11::Idle()
{
    if (!mDisplay)
        return false;
    if (mPacer.Due(NowUs()))
    {
        ++mPolls;
        IRECT dirty;
        if (CollectDirtyArea(dirty))
            QueuePaint(dirty);
    }
    while (mDisplay && XPending(mDisplay) > 0)
    {
        XEvent event;
        XNextEvent(mDisplay, &event);
        HandleEvent(event);
    }
    PaintPending();
    if (mDisplay)
        XFlush(mDisplay);
    return !mWindowGone;
}

void IGraphicsX11::SelectXInput2()
{
    // XInput 2.1 brings smooth scrolling. Pointer events then come as XInput2
    // events on our window (the server sends those instead of core ones); key,
    // focus and expose events stay core.
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(mDisplay, "XInputExtension", &opcode, &firstEvent, &firstError))
        return;
    int major = 2, minor = 1;
    if (XIQueryVersion(mDisplay, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof(bits)), bits};
    for (int type : {XI_ButtonPress, XI_ButtonRelease, XI_Motion, XI_Enter, XI_DeviceChanged})
        XISetMask(bits, type);
    {
        X11ErrorTrap trap(mDisplay);
        XISelectEvents(mDisplay, mWindow, &mask, 1);
        if (trap.Failed())
            return;
    }
    // Devices plugged in later: the hierarchy changes are told on the root window.
    unsigned char rootBits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask rootMask{XIAllDevices, static_cast<int>(sizeof(rootBits)), rootBits};
    XISetMask(rootBits, XI_HierarchyChanged);
    XISelectEvents(mDisplay, DefaultRootWindow(mDisplay), &rootMask, 1);
    mXiOpcode = opcode;
    mScroll.SetAxes(QueryScrollAxes(mDisplay));
}

void IGraphicsX11::HandleXInput2(XEvent& event)
{
    XGenericEventCookie& cookie = event.xcookie;
    if (!XGetEventData(mDisplay, &cookie))
        return;
    switch (cookie.evtype)
    {
    case XI_ButtonPress:
    case XI_ButtonRelease:
    {
        const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
        // A wheel press the server made from a scroll valuator: its motion
        // event has already turned the control.
        const bool emulated = (e->flags & XIPointerEmulated) != 0;
        if (e->event == mWindow && !(emulated && (e->detail == Button4 || e->detail == Button5)))
            HandleButton(static_cast<int>(std::floor(e->event_x)), static_cast<int>(std::floor(e->event_y)),
                         static_cast<unsigned>(e->detail), CoreState(e->mods, e->buttons), e->time,
                         cookie.evtype == XI_ButtonPress);
        break;
    }
    case XI_Motion:
    {
        const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
        if (e->event != mWindow)
            break;
        const int wx = static_cast<int>(std::floor(e->event_x)), wy = static_cast<int>(std::floor(e->event_y));
        const unsigned state = CoreState(e->mods, e->buttons);
        double lines = 0.0;
        const double* value = e->valuators.values;
        for (int v = 0; v < e->valuators.mask_len * 8; ++v)
            if (XIMaskIsSet(e->valuators.mask, v))
                lines += mScroll.Delta(e->sourceid, v, *value++);
        if (lines != 0.0)
        {
            FinishTextEntry(false);
            OnMouseWheel(wx / mScale, wy / mScale, X11MouseKeys(state, 0), lines);
        }
        HandleMotion(wx, wy, state);
        break;
    }
    case XI_Enter: mScroll.Reset(); break;
    case XI_DeviceChanged:
        if (static_cast<const XIDeviceChangedEvent*>(cookie.data)->reason == XIDeviceChange)
            mScroll.SetAxes(QueryScrollAxes(mDisplay));
        break;
    case XI_HierarchyChanged: mScroll.SetAxes(QueryScrollAxes(mDisplay)); break;
    default: break;
    }
    XFreeEventData(mDisplay, &cookie);
}

void IGraphicsX11::QueuePaint(const IRECT& area)
{
    mPending = mPending.Union(Clip(area, Width(), Height()));
}

void IGraphicsX11::PaintPending()
{
    if (mPending.Empty() || mWindowGone || !mDisplay)
        return;
    const IRECT area = mPending;
    mPending = IRECT();
    ++mPaints;
    Redraw(area);
}

bool IGraphicsX11::DrawToScreen()
{
    const KitSysBitmap* back = BackBuffer();
    if (!mBlitter || !mBlitter->Ok() || !back)
        return false;
    // What Redraw has just drawn.
    IRECT area = ClipRect().Empty() ? IRECT(0, 0, Width(), Height()) : Clip(ClipRect(), Width(), Height());
    if (mField.IsOpen() && mComposed && area.Meets(mEdRect))
    {
        area = Clip(area.Union(mEdRect), Width(), Height());
        KitBlit(*mComposed, *back, area.L, area.T, area.L, area.T, area.W(), area.H(), 1.0f, KitBlitMode::Copy);
        mField.Draw(*mComposed, mEdRect, mEdStyle, FontFor(mEdStyle));
        mBlitter->Show(mComposed->Pixels(), mComposed->RowSpan(), area.L, area.T, area.W(), area.H());
    }
    else
        mBlitter->Show(back->Pixels(), back->RowSpan(), area.L, area.T, area.W(), area.H());
    return true;
}

void IGraphicsX11::HandleEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
    {
        const XExposeEvent& e = event.xexpose;
        if (e.window == mWindow)
            QueuePaint(IRECT(e.x / mScale, e.y / mScale, (e.x + e.width + mScale - 1) / mScale,
                         (e.y + e.height + mScale - 1) / mScale));
        break;
    }
    case ButtonPress:
    case ButtonRelease:
    {
        const XButtonEvent& e = event.xbutton;
        HandleButton(e.x, e.y, e.button, e.state, e.time, event.type == ButtonPress);
        break;
    }
    case MotionNotify:
        // Only the latest position of a run of motion counts.
        while (XCheckTypedWindowEvent(mDisplay, mWindow, MotionNotify, &event)) {}
        HandleMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state);
        break;
    case GenericEvent:
        if (event.xcookie.extension == mXiOpcode)
            HandleXInput2(event);
        break;
    case KeyPress:
    case KeyRelease: HandleKey(event); break;
    case FocusOut:
        // Focus gone to another window: the field applies. Not for grabs, for
        // windows inside ours, or for the pointer's stand-in focus events.
        if (event.xfocus.window == mWindow && event.xfocus.mode == NotifyNormal &&
            (event.xfocus.detail == NotifyAncestor || event.xfocus.detail == NotifyVirtual ||
             event.xfocus.detail == NotifyNonlinear || event.xfocus.detail == NotifyNonlinearVirtual))
            FinishTextEntry(true);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == mWindow)
            mWindowGone = true;
        break;
    case ClientMessage:
        if (mOwnWindow && static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
            XDestroyWindow(mDisplay, mWindow);
        break;
    default: break;
    }
}

void IGraphicsX11::HandleMotion(int wx, int wy, unsigned state)
{
    mPrevX = wx / mScale;
    mPrevY = wy / mScale;
    if (!mField.IsOpen() && (state & (Button1Mask | Button3Mask)))
        OnMouseDrag(mPrevX, mPrevY, X11MouseKeys(state, 0));
}

void IGraphicsX11::HandleButton(int wx, int wy, unsigned button, unsigned state, unsigned long timeMs, bool press)
{
    const int x = wx / mScale, y = wy / mScale;
    mPrevX = x;
    mPrevY = y;
    if (button == Button4 || button == Button5)
    {
        if (!press)
            return;
        // The wheel discards an open field, then turns the control under the pointer.
        FinishTextEntry(false);
        OnMouseWheel(x, y, X11MouseKeys(state, 0), X11WheelLines(button));
        return;
    }
    if (button != Button1 && button != Button3)
        return;
    const IMouseKeys keys = X11MouseKeys(state, button);
    if (!press)
    {
        OnMouseUp(x, y, keys);
        return;
    }
    TakeFocus();
    if (mField.IsOpen())
    {
        if (mEdRect.Contains(x, y))
            return;
        FinishTextEntry(true);  // the field loses focus to the view
    }
    const int count = mClicks.Press(timeMs, x, y, button);
    if (button == Button1 && count >= 2)
        OnMouseDblClick(x, y, keys);
    else
        OnMouseDown(x, y, keys);
}

void IGraphicsX11::HandleKey(XEvent& event)
{
    XKeyEvent plain = event.xkey;
    plain.state &= ~static_cast<unsigned>(ControlMask);  // the characters as typed, Control ignored
    char text[16];
    KeySym sym = NoSymbol;
    XLookupString(&plain, text, sizeof(text), &sym, nullptr);
    const X11Key key = X11KeyFor(sym);
    const IMouseKeys keys = X11MouseKeys(event.xkey.state, 0);
    if (key.name == IKeyName::kModifier)
    {
        OnKeyDown(mPrevX, mPrevY, kKeyCodeModifier, keys);
        return;
    }
    if (event.type != KeyPress)
        return;
    if (mField.IsOpen())
    {
        switch (mField.Key(key, sym, (event.xkey.state & ShiftMask) != 0))
        {
        case X11TextField::Outcome::kApply: FinishTextEntry(true); break;
        case X11TextField::Outcome::kDiscard: FinishTextEntry(false); break;
        case X11TextField::Outcome::kEdited: QueuePaint(mEdRect); break;
        case X11TextField::Outcome::kNone: break;
        }
        return;
    }
    if (key.dropped)
        return;
    const int code = KeyCodeFor(key.name, key.character);
    if (code != kKeyCodeToHost && OnKeyDown(mPrevX, mPrevY, code, keys))
        return;
    if (mOwnWindow)
        return;
    // Unhandled: to the host's window, so its shortcuts keep working.
    X11ErrorTrap trap(mDisplay);
    XEvent forwarded = event;
    forwarded.xkey.window = mParent;
    forwarded.xkey.subwindow = None;
    XSendEvent(mDisplay, mParent, True, KeyPressMask, &forwarded);
}

void IGraphicsX11::TakeFocus()
{
    X11ErrorTrap trap(mDisplay);
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
}

void IGraphicsX11::OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                                 IParam* param)
{
    if (!control || mField.IsOpen() || !mDisplay)
        return;
    mEdControl = control;
    mEdParam = param;
    mEdRect = Clip(rect, Width(), Height());
    // The control's face in bold at nine tenths of its size.
    mEdStyle = style;
    mEdStyle.mSize = static_cast<int>(style.mSize * 0.9);
    mEdStyle.mStyle = IText::kStyleBold;
    mEdStyle.mCachedFont = nullptr;
    mField.Open(text, EntryCharacters(param), control->EntryMaxLength());
    TakeFocus();
    QueuePaint(mEdRect);
}

void IGraphicsX11::FinishTextEntry(bool apply)
{
    if (!mField.IsOpen())
        return;
    const std::string text = mField.Text();
    IControl* control = mEdControl;
    IParam* param = mEdParam;
    mField.Close();
    mEdControl = nullptr;
    mEdParam = nullptr;
    QueuePaint(mEdRect);
    if (apply)
        ApplyEnteredText(control, param, text.c_str());
}

void IGraphicsX11::EndTextEntry()
{
    FinishTextEntry(false);
}

IPopupMenu* IGraphicsX11::OpenPopupMenu(IPopupMenu& menu, const IRECT& rect)
{
    ReleaseMouseCapture();
    if (!mDisplay || mWindowGone)
        return nullptr;
    // The redraw polling goes on while the menu is open.
    const auto tick = [this] {
        if (mPacer.Due(NowUs()))
        {
            ++mPolls;
            IRECT dirty;
            if (CollectDirtyArea(dirty))
                QueuePaint(dirty);
        }
        PaintPending();
    };
    IPopupMenu* chosen = X11RunPopupMenu(mDisplay, mWindow, rect.L * mScale, (rect.T + 4) * mScale, menu, *this, tick);
    // Events of the view that came while the menu held the connection were taken by it.
    QueuePaint(IRECT(0, 0, Width(), Height()));
    return chosen;
}

std::unique_ptr<KitBitmap> IGraphicsX11::LoadBitmapFile(int, const std::string& fileName)
{
    return mFiles.LoadPng(fileName);
}

void IGraphicsX11::ResourcePathOf(std::string& out, const std::string& fileName)
{
    if (const std::string* path = mFiles.Find(fileName))
        out = *path;
}

bool IGraphicsX11::OpenDocument(const std::string& path)
{
    return OpenDocumentWithDesktop(path);
}
