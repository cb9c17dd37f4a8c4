#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KitBitmap;
class KitCachedFont;

// Decoded bitmaps shared by every editor in the process, keyed by bitmap id
// alone. Entries live until the process exits. Any thread.
class IBitmapCache
{
public:
    static IBitmapCache& Instance();
    KitBitmap* Find(int id);
    // Keeps the first bitmap stored under an id; a later one for the same id is dropped.
    KitBitmap* Add(int id, std::unique_ptr<KitBitmap> bitmap);
    ~IBitmapCache();

private:
    IBitmapCache() = default;
    struct Entry
    {
        int id;
        std::unique_ptr<KitBitmap> bitmap;
    };
    std::mutex mMutex;
    std::vector<Entry> mEntries;
};

// Fonts shared by every editor in the process, keyed by size, orientation,
// style and face name. Any thread.
class IFontCache
{
public:
    static IFontCache& Instance();
    KitCachedFont* Find(int size, int orientation, int style, const std::string& face);
    KitCachedFont* Add(int size, int orientation, int style, const std::string& face,
                       std::unique_ptr<KitCachedFont> font);
    ~IFontCache();

private:
    IFontCache();
    struct Entry
    {
        int size, orientation, style;
        std::string face;
        std::unique_ptr<KitCachedFont> font;
    };
    std::mutex mMutex;
    std::vector<Entry> mEntries;
};
