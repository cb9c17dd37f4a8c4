/*
 * Runs the editor in an X11 window and turns X events into the core's mouse, key and text-entry
 * calls. OpenWindow sets up the connection, window and blitter; from then on Idle does the work,
 * with a poll when one is due, then the waiting events, then painting. Areas to paint gather in
 * mPending, PaintPending hands them to Redraw, and DrawToScreen sends the result to the window. A
 * non-null mDisplay means the connection is open, while mWindowGone means the window was destroyed
 * under it, so CloseWindow still has to run.
 */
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
#include "framework/IEditorParams.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace
{
// The steady clock does not jump when the system time is set, so the pacing of polls is not
// disturbed.
uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Cuts a rectangle to a w by h area and gives the empty rectangle when nothing is left. In a 40 by
// 30 area, (-5, 10, 50, 40) becomes (0, 10, 40, 30).
IRECT Clip(const IRECT& r, int w, int h)
{
    const IRECT c(std::max(r.L, 0), std::max(r.T, 0), std::min(r.R, w), std::min(r.B, h));
    return c.R > c.L && c.B > c.T ? c : IRECT();
}
}  // namespace

IGraphicsX11::IGraphicsX11(IEditorParams* plug, int width, int height, int frameRate, std::string dataFolder)
    : IGraphics(plug, width, height, frameRate), mFiles(std::move(dataFolder)), mPacer(FrameRate())
{
}

IGraphicsX11::~IGraphicsX11()
{
    // Does nothing if the window was already closed; otherwise it needs the members, so it runs
    // before they are destroyed.
    CloseWindow();
}

void* IGraphicsX11::OpenWindow(void* parent)
{
    // Repeated calls return the same id until CloseWindow clears mDisplay.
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
        // XCreateWindow returns an id even if the server then refuses the request, for instance
        // for a bad parent, so the trap decides whether the window exists.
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
        XStoreName(mDisplay, mWindow, Plug() ? Plug()->Title() : "Editor");
        // Equal minimum and maximum sizes keep the window manager from resizing the window, as the
        // image has one fixed size.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = static_cast<int>(w);
        hints->min_height = hints->max_height = static_cast<int>(h);
        XSetWMNormalHints(mDisplay, mWindow, hints);
        XFree(hints);
        // With this protocol set, the window manager sends a ClientMessage when the user closes
        // the window instead of cutting the connection.
        Atom del = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(mDisplay, mWindow, &del, 1);
        mDeleteAtom = del;
    }
    // The window took its visual and depth from the parent, so the real values are asked for; the
    // blitter's images must match them.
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
    // The field and its pointers go first, without applying the text. The blitter must go before
    // XCloseDisplay because its destructor still uses the connection.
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
    // The poll comes before the events, so its dirty area and any exposed areas merge in mPending
    // and can be painted together.
    if (mPacer.Due(NowUs()))
    {
        ++mPolls;
        IRECT dirty;
        if (CollectDirtyArea(dirty))
            QueuePaint(dirty);
    }
    // XPending keeps XNextEvent from blocking when the queue is empty. mDisplay is tested on each
    // pass because CloseWindow, if a handler leads to it, clears it.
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

void IGraphicsX11::QueuePaint(const IRECT& area)
{
    // One rectangle holds everything waiting, so two distant areas also repaint what lies between:
    // (0, 0, 10, 10) and (90, 0, 100, 10) give (0, 0, 100, 10).
    mPending = mPending.Union(Clip(area, Width(), Height()));
}

void IGraphicsX11::PaintPending()
{
    if (mPending.Empty() || mWindowGone || !mDisplay)
        return;
    // Taken and cleared before Redraw, so an area queued while drawing is kept for the next paint
    // instead of being lost.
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
        // The area grows to hold the whole field, because Draw is given the full field rectangle
        // and needs a fresh background under all of it. The field goes into mComposed, never into
        // the back buffer, so it leaves no trace there once closed.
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
        // Window pixels become editor pixels with the far edges rounded up, so partly exposed
        // pixels are included. At scale 2, x = 3 and width 4 give 1 to (3 + 4 + 1) / 2 = 4.
        if (e.window == mWindow)
            QueuePaint(IRECT(e.x / mScale, e.y / mScale, (e.x + e.width + mScale - 1) / mScale,
                             (e.y + e.height + mScale - 1) / mScale));
        break;
    }
    case ButtonPress: HandleButton(event, true); break;
    case ButtonRelease: HandleButton(event, false); break;
    case MotionNotify:
    {
        // Only the latest position of a run of motion counts.
        while (XCheckTypedWindowEvent(mDisplay, mWindow, MotionNotify, &event))
        {
        }
        // The position is kept even when no drag is reported, since key presses are sent to the
        // core with it.
        const XMotionEvent& e = event.xmotion;
        mPrevX = e.x / mScale;
        mPrevY = e.y / mScale;
        if (!mField.IsOpen() && (e.state & (Button1Mask | Button3Mask)))
            OnMouseDrag(mPrevX, mPrevY, X11MouseKeys(e.state, 0));
        break;
    }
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
        // Only destroys the window; the DestroyNotify that follows sets mWindowGone, which ends
        // Idle with false and keeps CloseWindow from destroying it twice.
        if (mOwnWindow && static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom)
            XDestroyWindow(mDisplay, mWindow);
        break;
    default: break;
    }
}

void IGraphicsX11::HandleButton(XEvent& event, bool press)
{
    const XButtonEvent& e = event.xbutton;
    const int x = e.x / mScale, y = e.y / mScale;
    mPrevX = x;
    mPrevY = y;
    // X reports each wheel step as a press and release of button 4 or 5, so only the press counts.
    if (e.button == Button4 || e.button == Button5)
    {
        if (!press)
            return;
        // The wheel discards an open field, then turns the control under the pointer.
        FinishTextEntry(false);
        OnMouseWheel(x, y, X11MouseKeys(e.state, 0), X11WheelLines(e.button));
        return;
    }
    if (e.button != Button1 && e.button != Button3)
        return;
    // The state in a button event is that from before the event, so the button itself is passed
    // along separately.
    const IMouseKeys keys = X11MouseKeys(e.state, e.button);
    if (!press)
    {
        OnMouseUp(x, y, keys);
        return;
    }
    TakeFocus();
    if (mField.IsOpen())
    {
        // A press inside the open field is swallowed and leaves the edit running; one outside
        // applies the text and then still acts on the view.
        if (mEdRect.Contains(x, y))
            return;
        FinishTextEntry(true);  // the field loses focus to the view
    }
    const int count = mClicks.Press(e.time, x, y, e.button);
    if (e.button == Button1 && count >= 2)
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
    // Modifiers are reported on both press and release, so the core can follow their state; for
    // other keys, releases are ignored below.
    if (key.name == IKeyName::kModifier)
    {
        OnKeyDown(mPrevX, mPrevY, kKeyCodeModifier, keys);
        return;
    }
    if (event.type != KeyPress)
        return;
    // An open field takes every key press, so none reaches the controls or the host while the user
    // types.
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
    // The original event is copied, not the one without Control, so the host sees its shortcut
    // intact. With propagation on, the event moves up to an ancestor if no client selected key
    // presses on the parent.
    XEvent forwarded = event;
    forwarded.xkey.window = mParent;
    forwarded.xkey.subwindow = None;
    XSendEvent(mDisplay, mParent, True, KeyPressMask, &forwarded);
}

void IGraphicsX11::TakeFocus()
{
    // The server answers with an error if the window is not viewable, and without the trap Xlib's
    // default handler would end the process.
    X11ErrorTrap trap(mDisplay);
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
}

void IGraphicsX11::OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                                 const IParam* param)
{
    if (!control || mField.IsOpen() || !mDisplay)
        return;
    mEdControl = control;
    mEdParam = param;
    mEdRect = Clip(rect, Width(), Height());
    // The control's face in bold at nine tenths of its size.
    mEdStyle = style;
    // The size is cut to a whole number: 14 gives 12.6, then 12. The copied font is cleared
    // because it was for the old size and style.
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
    // Text and targets are copied and the field closed before the value is applied, so a nested
    // call, such as from a focus change, finds no open field and cannot apply twice.
    const std::string text = mField.Text();
    IControl* control = mEdControl;
    const IParam* param = mEdParam;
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
    // Done even if no menu can be shown, so a control does not go on dragging after asking for
    // one.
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
    // Editor coordinates are turned into window pixels, four editor pixels below the top of rect:
    // at scale 2, a top of 100 gives 208.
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
    // When the file is not found, out keeps what the caller put in it.
    if (const std::string* path = mFiles.Find(fileName))
        out = *path;
}

bool IGraphicsX11::OpenDocument(const std::string& path)
{
    return OpenDocumentWithDesktop(path);
}
