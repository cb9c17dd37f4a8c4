#pragma once

#include "editor/IGraphics.h"
#include "editor/IPopupMenu.h"
#include "editor/ShippedFiles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class KitMemBitmap;

// The editor without a window: for the command-line tool and tests. Shipped
// files are found by base name in the resource folder (the search folder, or
// its "resources" subfolder when only that holds the marker "dummy.txt") and
// in the folders directly inside it; DrawToScreen
// keeps a copy of the back buffer; text-entry, popup and open-document
// requests are recorded instead of shown.
class IGraphicsOffscreen : public IGraphics
{
public:
    struct TextEntryRequest
    {
        IControl* control = nullptr;
        IText style;
        IRECT rect;
        std::string text;
        const IParam* param = nullptr;
    };
    struct PopupRequest
    {
        std::vector<std::string> items;
        std::vector<int> flags;
        IRECT rect;
    };

    IGraphicsOffscreen(IEditorParams* plug, int width, int height, int frameRate, std::string searchFolder);
    ~IGraphicsOffscreen() override;

    bool DrawToScreen() override;
    void OpenTextEntry(IControl* control, const IText& style, const IRECT& rect, const std::string& text,
                       const IParam* param) override;
    IPopupMenu* OpenPopupMenu(IPopupMenu& menu, const IRECT& rect) override;
    std::unique_ptr<KitBitmap> LoadBitmapFile(int bitmapId, const std::string& fileName) override;
    void ResourcePathOf(std::string& out, const std::string& fileName) override;
    void* OpenWindow(void* parent) override;
    void CloseWindow() override;
    bool IsWindowOpen() override;
    void EndTextEntry() override;
    bool OpenDocument(const std::string& path) override;

    // The image last shown by DrawToScreen, or null before the first.
    const KitMemBitmap* Screen() const { return mScreen.get(); }
    // Redraws the whole editor and returns what was shown.
    const KitMemBitmap* RedrawAll();

    // Recorded requests, oldest first. At most one text field is open at a time.
    const std::vector<TextEntryRequest>& TextEntryRequests() const { return mTextEntries; }
    bool TextEntryOpen() const { return mTextEntryOpen; }
    // Plays the user typing into the open field and ending the edit.
    void FinishTextEntry(const std::string& typed);
    const std::vector<PopupRequest>& PopupRequests() const { return mPopups; }
    // The item the next popup "chooses"; -1 closes it without a choice.
    void SetPopupChoice(int item) { mPopupChoice = item; }
    const std::vector<std::string>& OpenedDocuments() const { return mOpenedDocuments; }
    // Also hands each open-document request to this operation (for instance
    // OpenDocumentWithDesktop); none by default.
    void SetDocumentOpener(std::function<bool(const std::string&)> opener) { mDocumentOpener = std::move(opener); }
    int ScreenUpdates() const { return mScreenUpdates; }

private:
    ShippedFiles mFiles;
    std::unique_ptr<KitMemBitmap> mScreen;
    int mScreenUpdates = 0;
    bool mWindowOpen = false;
    bool mTextEntryOpen = false;
    std::vector<TextEntryRequest> mTextEntries;
    std::vector<PopupRequest> mPopups;
    int mPopupChoice = -1;
    std::vector<std::string> mOpenedDocuments;
    std::function<bool(const std::string&)> mDocumentOpener;
};
