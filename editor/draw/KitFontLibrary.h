#pragma once

#include <mutex>

typedef struct FT_LibraryRec_* FT_Library;

// The process's FreeType library. Opening and closing faces must be
// serialised on it: hold Mutex() around FT_New_Face and FT_Done_Face.
// Anything that keeps faces in a static object calls Instance() before
// constructing that object, so the library outlives it at process exit.
class KitFontLibrary
{
public:
    static KitFontLibrary& Instance();
    FT_Library Library() const { return mLibrary; }
    std::mutex& Mutex() { return mMutex; }

private:
    KitFontLibrary();
    ~KitFontLibrary();

    FT_Library mLibrary = nullptr;
    std::mutex mMutex;
};
