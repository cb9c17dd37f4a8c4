#include "editor/offscreen/IGraphicsOffscreen.h"

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitBlit.h"
#include "editor/draw/KitPng.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

IGraphicsOffscreen::IGraphicsOffscreen(IEffectBase* plug, int width, int height, int frameRate, std::string searchFolder)
    : IGraphics(plug, width, height, frameRate), mSearchFolder(std::move(searchFolder))
{
}

IGraphicsOffscreen::~IGraphicsOffscreen()
{
    CloseWindow();
}

const std::string* IGraphicsOffscreen::FindByBaseName(const std::string& fileName)
{
    if (!mIndexed)
    {
        mIndexed = true;
        // The shipped files: the folder holding the marker (the search folder or
        // its "resources" subfolder), and the folders directly inside it.
        std::error_code ec;
        fs::path root = mSearchFolder;
        if (!mSearchFolder.empty() && !fs::is_regular_file(root / "dummy.txt", ec) &&
            fs::is_regular_file(root / "resources" / "dummy.txt", ec))
            root /= "resources";
        if (!mSearchFolder.empty() && fs::is_directory(root, ec))
        {
            std::vector<fs::path> files;
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec))
            {
                if (it.depth() >= 1)
                    it.disable_recursion_pending();
                if (it->is_regular_file(ec))
                    files.push_back(it->path());
            }
            // Sorted, so the file chosen for a base name is the same on every run;
            // files in the folder itself sort before those of its subfolders.
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                const auto da = std::distance(a.begin(), a.end());
                const auto db = std::distance(b.begin(), b.end());
                return da != db ? da < db : a < b;
            });
            for (const fs::path& p : files)
                mFilesByBaseName.emplace(p.filename().string(), p.lexically_normal().string());
        }
    }
    const std::string base = fs::path(fileName).filename().string();
    const auto found = mFilesByBaseName.find(base);
    return found == mFilesByBaseName.end() ? nullptr : &found->second;
}

void IGraphicsOffscreen::ResourcePathOf(std::string& out, const std::string& fileName)
{
    if (const std::string* path = FindByBaseName(fileName))
        out = *path;
}

std::unique_ptr<KitBitmap> IGraphicsOffscreen::LoadBitmapFile(int, const std::string& fileName)
{
    const std::string extension = fs::path(fileName).extension().string();
    if (strcasecmp(extension.c_str(), ".png") != 0)
        return nullptr;
    const std::string* path = FindByBaseName(fileName);
    if (!path)
        return nullptr;
    return KitLoadPng(*path);
}

bool IGraphicsOffscreen::DrawToScreen()
{
    const KitSysBitmap* back = BackBuffer();
    if (!back)
        return false;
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
                                       const std::string& text, IParam* param)
{
    if (!control || mTextEntryOpen)
        return;
    mTextEntryOpen = true;
    mTextEntries.push_back(TextEntryRequest{control, style, rect, text, param});
}

void IGraphicsOffscreen::FinishTextEntry(const std::string& typed)
{
    if (!mTextEntryOpen)
        return;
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
