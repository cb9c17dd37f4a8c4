/*
 * Runs the editor with nothing on a display: the drawn image is copied into memory, and text
 * entries, popups and documents to open are logged for the caller to read back. A text entry stays
 * open until FinishTextEntry applies it, or EndTextEntry or CloseWindow drops it. Popups are
 * answered at once from mPopupChoice, so the choice has to be set before the menu opens.
 */
#include "editor/offscreen/IGraphicsOffscreen.h"

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitBlit.h"

IGraphicsOffscreen::IGraphicsOffscreen(IEditorParams* plug, int width, int height, int frameRate,
                                       std::string searchFolder)
    : IGraphics(plug, width, height, frameRate), mFiles(std::move(searchFolder))
{
}

IGraphicsOffscreen::~IGraphicsOffscreen()
{
    CloseWindow();
}

void IGraphicsOffscreen::ResourcePathOf(std::string& out, const std::string& fileName)
{
    if (const std::string* path = mFiles.Find(fileName))
        out = *path;
}

std::unique_ptr<KitBitmap> IGraphicsOffscreen::LoadBitmapFile(int, const std::string& fileName)
{
    return mFiles.LoadPng(fileName);
}

bool IGraphicsOffscreen::DrawToScreen()
{
    const KitSysBitmap* back = BackBuffer();
    if (!back)
        return false;
    // The copy is reallocated only when the size changes, so a pointer got from Screen() stays
    // valid across updates of equal size.
    if (!mScreen || mScreen->Width() != back->Width() || mScreen->Height() != back->Height())
        mScreen = KitMemBitmap::Create(back->Width(), back->Height());
    if (!mScreen)
        return false;
    KitBlit(*mScreen, *back, 0, 0, 0, 0, back->Width(), back->Height(), 1.0f, KitBlitMode::Copy);
    ++mScreenUpdates;
    return true;
}

const KitMemBitmap* IGraphicsOffscreen::RedrawAll()
{
    Redraw(IRECT(0, 0, Width(), Height()));
    return mScreen.get();
}

void IGraphicsOffscreen::OpenTextEntry(IControl* control, const IText& style, const IRECT& rect,
                                       const std::string& text, const IParam* param)
{
    // With one entry open, another is ignored; so the last record is the open one, as
    // FinishTextEntry assumes.
    if (!control || mTextEntryOpen)
        return;
    mTextEntryOpen = true;
    mTextEntries.push_back(TextEntryRequest{control, style, rect, text, param});
}

void IGraphicsOffscreen::FinishTextEntry(const std::string& typed)
{
    if (!mTextEntryOpen)
        return;
    // A copy, since applying the text may open another entry and the vector may then move its
    // elements.
    const TextEntryRequest request = mTextEntries.back();
    mTextEntryOpen = false;
    ApplyEnteredText(request.control, request.param, typed.c_str());
}

void IGraphicsOffscreen::EndTextEntry()
{
    mTextEntryOpen = false;
}

IPopupMenu* IGraphicsOffscreen::OpenPopupMenu(IPopupMenu& menu, const IRECT& rect)
{
    ReleaseMouseCapture();
    PopupRequest request;
    request.rect = rect;
    for (int i = 0; i < menu.ItemCount(); ++i)
    {
        request.items.push_back(menu.ItemAt(i).mText);
        request.flags.push_back(menu.ItemAt(i).mFlags);
    }
    mPopups.push_back(std::move(request));
    // With three items, 0 to 2 choose; -1 or 3 returns null, though the request is already
    // recorded.
    if (mPopupChoice < 0 || mPopupChoice >= menu.ItemCount())
        return nullptr;
    menu.mChosenItemIndex = mPopupChoice;
    return &menu;
}

void* IGraphicsOffscreen::OpenWindow(void*)
{
    mWindowOpen = true;
    return this;
}

void IGraphicsOffscreen::CloseWindow()
{
    mTextEntryOpen = false;
    mWindowOpen = false;
}

bool IGraphicsOffscreen::IsWindowOpen()
{
    return mWindowOpen;
}

bool IGraphicsOffscreen::OpenDocument(const std::string& path)
{
    mOpenedDocuments.push_back(path);
    return mDocumentOpener ? mDocumentOpener(path) : true;
}
