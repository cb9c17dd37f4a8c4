/*
 * Opens FreeType once, on first use, and closes it at process exit.
 */
#include "editor/draw/KitFontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

KitFontLibrary& KitFontLibrary::Instance()
{
    static KitFontLibrary library;
    return library;
}

KitFontLibrary::KitFontLibrary()
{
    // Null marks the failure; KitFont::Create checks for it.
    if (FT_Init_FreeType(&mLibrary) != 0)
        mLibrary = nullptr;
}

KitFontLibrary::~KitFontLibrary()
{
    if (mLibrary)
        FT_Done_FreeType(mLibrary);
}
