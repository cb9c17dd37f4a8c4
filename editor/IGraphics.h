#pragma once

#include "editor/IChannelBlend.h"
#include "editor/IRECT.h"
#include "editor/IStripBitmap.h"
#include "editor/IText.h"
#include "framework/IEditorView.h"
#include "framework/RecursiveMutex.h"

#include <memory>
#include <string>
#include <vector>

class IControl;
class IEditorParams;
class IHostViewContainer;
class IParam;
class IPopupMenu;
class KitBitmap;
class KitCachedFont;
class KitSysBitmap;
struct IMouseKeys;

// The editor's platform-neutral core: the controls in drawing order, the back
// buffer, the redraw cycle, bitmaps and fonts from process-wide caches, the
// link to the plug-in's parameters and the routing of mouse input. A window
// layer derives from it and implements the platform hooks.
//
// Threads: everything runs on the editor's thread, except
// UpdateParameterDisplay, which may come from any thread that delivers
// parameter changes (it only touches the controls' guarded values).
class IGraphics : public IEditorView
{
public:
    IGraphics(IEditorParams* plug, int width, int height, int frameRate = 0);
    // A window layer closes its window in its own destructor (the hooks are
    // gone by the time this runs).
    ~IGraphics() override;
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    // Building.
    void AttachBackground(int bitmapId, const char* fileName, int expectedW = 0, int expectedH = 0);
    int AttachControl(IControl* control);  // takes ownership; returns the index
    // A file that cannot be loaded gives a placeholder of the expected size
    // (frames of 32 x 32 when unknown), owned by this editor and not cached,
    // so every control stays usable.
    IStripBitmap LoadBitmapStrip(int bitmapId, const char* fileName, int frames, bool horizontal = false,
                                 int expectedW = 0, int expectedH = 0);
    void PrepareBackBuffer() override;

    // Drawing, called by the controls from Draw. States count from 1.
    void DrawStripFrame(const IStripBitmap& strip, const IRECT& dest, int state, const IChannelBlend* blend);
    void DrawBitmapRegion(const IStripBitmap& strip, const IRECT& dest, int srcX, int srcY, const IChannelBlend* blend);
    // With measureOnly, rect becomes the text's extent aligned in rect.
    bool RenderText(IText& style, const char* text, IRECT& rect, bool measureOnly);
    KitCachedFont* FontFor(IText& style);

    // Parameters. Any thread.
    void UpdateParameterDisplay(int index, double value, bool normalized) override;

    // Redraw cycle, editor thread.
    bool CollectDirtyArea(IRECT& area);
    bool Redraw(const IRECT& area);

    // The folder that holds the marker "dummy.txt", without a trailing
    // separator; empty when the marker is not found.
    void ResourceFolder(std::string& out) override;

    // Input from the window layer, in editor coordinates.
    void OnMouseDown(int x, int y, const IMouseKeys& keys);
    void OnMouseUp(int x, int y, const IMouseKeys& keys);
    void OnMouseDrag(int x, int y, const IMouseKeys& keys);
    void OnMouseDblClick(int x, int y, const IMouseKeys& keys);
    void OnMouseWheel(int x, int y, const IMouseKeys& keys, double delta);
    bool OnMouseOver(int x, int y, const IMouseKeys& keys);
    bool OnKeyDown(int x, int y, int key, const IMouseKeys& keys);
    int ControlIndexAt(int x, int y);
    void ReleaseMouseCapture();

    // Value entry.
    void PromptValueEntry(IControl* control, const IParam* param, const IRECT* rect);
    void ApplyEnteredText(IControl* control, const IParam* param, const char* text);

    // Platform hooks.
    virtual bool DrawToScreen() = 0;
    virtual void OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                               const IParam* param) = 0;
    // Modal; returns the menu that holds the chosen item, or null.
    virtual IPopupMenu* OpenPopupMenu(IPopupMenu& menu, const IRECT& rect) = 0;
    virtual std::unique_ptr<KitBitmap> LoadBitmapFile(int bitmapId, const std::string& fileName) = 0;
    // Full path of a shipped file found by its base name; out unchanged when not found.
    virtual void ResourcePathOf(std::string& out, const std::string& fileName) = 0;
    virtual bool IsWindowOpen() = 0;
    virtual void EndTextEntry() = 0;
    // Opens a document with its default application, the path passed as one
    // argument and never through a shell. False when that could not be started.
    virtual bool OpenDocument(const std::string& path) = 0;

    // Queries.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int FrameRate() const { return mFrameRate; }
    int ControlCount() const { return static_cast<int>(mControls.size()); }
    IControl* ControlAt(int index) const;
    IEditorParams* Plug() const { return mPlug; }
    KitSysBitmap* BackBuffer() const { return mBackBuffer.get(); }
    RecursiveMutex& Lock() { return mLock; }
    const IRECT& ClipRect() const { return mClipRect; }
    int CaptureIndex() const { return mCaptureIndex; }
    void SetHostViewContainer(IHostViewContainer* container) { mHostViewContainer = container; }
    IHostViewContainer* HostViewContainer() const { return mHostViewContainer; }

private:
    RecursiveMutex mLock;  // redraw, and the window layer's view resizing
    std::vector<std::unique_ptr<IControl>> mControls;
    IEditorParams* mPlug;
    IRECT mClipRect;
    std::unique_ptr<KitSysBitmap> mBackBuffer;
    IHostViewContainer* mHostViewContainer = nullptr;
    int mWidth;
    int mHeight;
    int mFrameRate;
    int mCaptureIndex = -1;
    int mLastMouseX = -1;
    int mLastMouseY = -1;
    std::vector<std::unique_ptr<KitBitmap>> mPlaceholders;
};
