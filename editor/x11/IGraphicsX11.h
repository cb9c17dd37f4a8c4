#pragma once

#include "editor/IGraphics.h"
#include "editor/ShippedFiles.h"
#include "editor/x11/X11Pointer.h"
#include "editor/x11/X11RedrawPacer.h"
#include "editor/x11/X11TextField.h"

#include <memory>
#include <string>

typedef struct _XDisplay Display;
union _XEvent;
class X11Blitter;
class KitMemBitmap;

// The editor on X11: a child window of the editor's size inside a parent
// window the host gives (or, given none, a top-level window of its own), on a
// Display connection of its own, never the host's. Events are handled and the
// redraw polling runs in Idle, which the embedding calls regularly (the LV2
// idle interface); polls come at the frame rate by the clock whatever rate
// Idle is called at. Editor and window coordinates coincide, or are halved on
// high-density screens (Xft.dpi of 192 or more), where every pixel is shown
// as a 2 x 2 block. Everything runs on the thread that opened the window.
class IGraphicsX11 : public IGraphics
{
public:
    // dataFolder: the folder whose shipped files are found by base name.
    IGraphicsX11(IEditorParams* plug, int width, int height, int frameRate, std::string dataFolder);
    ~IGraphicsX11() override;

    // parent: an X window id (null: a top-level window of its own). Returns the
    // child's window id, or null when the display cannot be opened.
    void* OpenWindow(void* parent) override;
    void CloseWindow() override;
    bool IsWindowOpen() override;
    bool DrawToScreen() override;
    void OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                       const IParam* param) override;
    void EndTextEntry() override;
    IPopupMenu* OpenPopupMenu(IPopupMenu& menu, const IRECT& rect) override;
    std::unique_ptr<KitBitmap> LoadBitmapFile(int bitmapId, const std::string& fileName) override;
    void ResourcePathOf(std::string& out, const std::string& fileName) override;
    bool OpenDocument(const std::string& path) override;

    // Handles the events waiting, polls for dirty controls when a poll is due
    // and paints what needs it. False once the window is gone (closed by the
    // user or with its parent).
    bool Idle() override;

    unsigned long WindowId() const { return mWindow; }
    int Scale() const { return mScale; }
    bool TextEntryOpen() const { return mField.IsOpen(); }
    bool SharedMemory() const;
    // Redraw polls so far, and paints (Redraw calls), for tests and measurements.
    long Polls() const { return mPolls; }
    long Paints() const { return mPaints; }

private:
    void HandleEvent(_XEvent& event);
    void HandleKey(_XEvent& event);
    void HandleButton(_XEvent& event, bool press);
    void QueuePaint(const IRECT& area);
    void PaintPending();
    void FinishTextEntry(bool apply);
    void TakeFocus();

    ShippedFiles mFiles;
    Display* mDisplay = nullptr;
    unsigned long mWindow = 0;
    unsigned long mParent = 0;
    unsigned long mDeleteAtom = 0;
    bool mOwnWindow = false;
    bool mWindowGone = false;
    int mScale = 1;
    std::unique_ptr<X11Blitter> mBlitter;
    std::unique_ptr<KitMemBitmap> mComposed;  // back buffer with the value field on top
    X11RedrawPacer mPacer;
    X11ClickCounter mClicks;
    IRECT mPending;              // exposed or polled area waiting to be painted
    int mPrevX = 0, mPrevY = 0;  // last pointer position, editor coordinates

    X11TextField mField;
    IControl* mEdControl = nullptr;
    const IParam* mEdParam = nullptr;
    IText mEdStyle;
    IRECT mEdRect;

    long mPolls = 0;
    long mPaints = 0;
};
