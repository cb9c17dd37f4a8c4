/*
 * Keeps one list of bitmaps and one of fonts per process, each searched from the front under its
 * own mutex. A caller tries Find, builds the object on a miss without holding the lock, then gives
 * it to Add and goes on with the pointer Add returns. Entries are not removed or replaced, so
 * these pointers hold until exit.
 */
#include "editor/IGraphicsCaches.h"

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitFontLibrary.h"
#include "editor/draw/KitText.h"

IBitmapCache& IBitmapCache::Instance()
{
    static IBitmapCache cache;
    return cache;
}

IBitmapCache::~IBitmapCache() = default;

KitBitmap* IBitmapCache::Find(int id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry& e : mEntries)
        if (e.id == id)
            return e.bitmap.get();
    return nullptr;
}

KitBitmap* IBitmapCache::Add(int id, std::unique_ptr<KitBitmap> bitmap)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Searched again because another thread may have added the id since the caller's Find.
    for (const Entry& e : mEntries)
        if (e.id == id)
            return e.bitmap.get();
    mEntries.push_back(Entry{id, std::move(bitmap)});
    return mEntries.back().bitmap.get();
}

IFontCache& IFontCache::Instance()
{
    // The FreeType library must outlive the cached faces at process exit.
    KitFontLibrary::Instance();
    static IFontCache cache;
    return cache;
}

IFontCache::IFontCache() = default;
IFontCache::~IFontCache() = default;

KitCachedFont* IFontCache::Find(int size, int orientation, int style, const std::string& face)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry& e : mEntries)
        if (e.size == size && e.orientation == orientation && e.style == style && e.face == face)
            return e.font.get();
    return nullptr;
}

KitCachedFont* IFontCache::Add(int size, int orientation, int style, const std::string& face,
                               std::unique_ptr<KitCachedFont> font)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const Entry& e : mEntries)
        if (e.size == size && e.orientation == orientation && e.style == style && e.face == face)
            return e.font.get();
    // The vector may move its entries as it grows, but each font keeps its own heap address, so
    // pointers handed out earlier still hold.
    mEntries.push_back(Entry{size, orientation, style, face, std::move(font)});
    return mEntries.back().font.get();
}
