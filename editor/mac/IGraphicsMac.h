#pragma once

#include "editor/IGraphics.h"

#include <cstdint>
#include <string>
#include <vector>

// The editor's window layer on Cocoa: the hooks of the core implemented with
// an IGraphicsCocoa_vCirrane_aax view inside a parent view the host gives.
// Main thread only, like every Cocoa call it makes. Plain C++ header, so
// host adapters written in C++ can hold one.
class IGraphicsMac : public IGraphics
{
public:
    // Opens a document in its default application; true when it was handed on.
    using DocumentOpener = bool (*)(const std::string& path);

    // Loads the Cocoa application environment, for hosts that are not Cocoa
    // applications themselves.
    IGraphicsMac(IEditorParams* plug, int width, int height, int frameRate = 0);
    ~IGraphicsMac() override;

    // Reverse-DNS identifier of the bundle whose resources hold the editor's files.
    void SetBundleID(const std::string& bundleId) { mBundleId = bundleId; }
    const std::string& BundleID() const { return mBundleId; }

    bool DrawToScreen() override;
    void OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                       const IParam* param) override;
    IPopupMenu* OpenPopupMenu(IPopupMenu& menu, const IRECT& rect) override;
    std::unique_ptr<KitBitmap> LoadBitmapFile(int bitmapId, const std::string& fileName) override;
    void ResourcePathOf(std::string& out, const std::string& fileName) override;
    // parent: an NSView*, or null for a view the caller places itself. Returns
    // the editor's NSView*, owned by this editor until CloseWindow.
    void* OpenWindow(void* parent) override;
    void CloseWindow() override;
    bool IsWindowOpen() override;
    void EndTextEntry() override;
    bool OpenDocument(const std::string& path) override;

    // The workspace service by default; null restores it. Main thread.
    static void SetDocumentOpener(DocumentOpener opener);

    // The open NSView*, or null.
    void* View() const { return mView; }

private:
    void* mView = nullptr;  // IGraphicsCocoa_vCirrane_aax*, retained while open
    std::string mBundleId;
    void* mColorSpace = nullptr;  // CGColorSpaceRef, made on the first paint (macOS builds)
    std::vector<uint8_t> mDoublingBuffer;
    std::vector<uint8_t> mRgbaBuffer;  // GNUstep builds: the back buffer in the order its images take
};
