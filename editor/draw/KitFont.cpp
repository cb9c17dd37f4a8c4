/*
 * Turns a font request into an open FreeType face with its line metrics. KitFont::Create asks
 * fontconfig, through MatchFace, for the best file, opens it, and records which traits the file
 * lacks and must be imitated. Two locks are involved, one for fontconfig queries and one for
 * opening and closing faces; they are held one after the other, never together.
 */
#include "editor/draw/KitFont.h"

#include "editor/draw/KitFontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <mutex>

namespace
{
// fontconfig's configuration is process-wide; serialise our queries of it.
std::mutex& FontconfigMutex()
{
    static std::mutex m;
    return m;
}

// The defaults stand for whatever properties the matched pattern does not carry.
struct MatchResult
{
    std::string file;
    int index = 0;
    std::string family;
    bool antialias = true;
    bool embolden = false;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// Fills out and returns true only when fontconfig names a file; a missing family or weight does
// not fail the match, since fontconfig offers the nearest font.
bool MatchFace(const std::string& face, int pixelHeight, bool bold, bool italic, MatchResult& out)
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelHeight);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
    // the second fills in what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok)
    {
        // Copied, because the string belongs to match, which is destroyed below.
        out.file = reinterpret_cast<const char*>(file);
        // A font collection holds several faces in one file; the index selects one.
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family)
            out.family = reinterpret_cast<const char*>(family);
        FcBool b = FcTrue;
        if (FcPatternGetBool(match, FC_ANTIALIAS, 0, &b) == FcResultMatch)
            out.antialias = b;
        if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &b) == FcResultMatch)
            out.embolden = b;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &out.weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &out.slant);
    }
    FcPatternDestroy(match);
    return ok;
}
}  // namespace

std::unique_ptr<KitFont> KitFont::Create(const std::string& face, int pixelHeight, int rotationTenths, int weight,
                                         bool italic, KitFontQuality quality)
{
    if (pixelHeight < 1)
        return nullptr;
    KitFontLibrary& library = KitFontLibrary::Instance();
    if (!library.Library())
        return nullptr;
    // 400 asks for regular and 700 for bold.
    const bool bold = weight >= 600;
    MatchResult match;
    if (!MatchFace(face, pixelHeight, bold, italic, match))
        return nullptr;

    std::unique_ptr<KitFont> font(new KitFont());
    {
        // The lock ends with this block. A failure further down destroys font, whose destructor
        // takes the same non-recursive mutex and would otherwise deadlock.
        std::lock_guard<std::mutex> lock(library.Mutex());
        if (FT_New_Face(library.Library(), match.file.c_str(), match.index, &font->mFace) != 0)
        {
            // Null keeps the destructor from closing a face that was never opened.
            font->mFace = nullptr;
            return nullptr;
        }
    }
    // Width 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(font->mFace, 0, static_cast<FT_UInt>(pixelHeight)) != 0)
        return nullptr;

    font->mFamily = match.family;
    font->mPixelHeight = pixelHeight;
    font->mRotationTenths = rotationTenths;
    font->mAntialiased = quality == KitFontQuality::Default ? match.antialias : quality == KitFontQuality::Antialiased;
    // Bold is imitated when fontconfig asks for it, or when bold was wanted and a lighter face was
    // matched.
    font->mSyntheticBold = match.embolden || (bold && match.weight < FC_WEIGHT_DEMIBOLD);
    font->mSyntheticItalic = italic && match.slant == FC_SLANT_ROMAN;

    const FT_Size_Metrics& m = font->mFace->size->metrics;
    // FreeType metrics are in 64ths of a pixel: 656 is 10.25, rounded up to 11. The descender is
    // negative below the baseline, hence the sign change for descent.
    font->mAscent = static_cast<int>(std::ceil(m.ascender / 64.0));
    const int descent = static_cast<int>(std::ceil(-m.descender / 64.0));
    font->mLineHeight = font->mAscent + descent;

    if (rotationTenths != 0)
    {
        // Tenths of a degree to radians: 900 becomes pi / 2.
        const double a = rotationTenths * 3.141592653589793 / 1800.0;
        FT_Matrix matrix;
        // The matrix is 16.16 fixed point, with 65536 as 1.0. At 90 degrees xy is -65536 and yx
        // 65536, so a point to the right turns upward. The transform acts on glyphs as they are
        // loaded; the ascent and line height above stay unrotated.
        matrix.xx = static_cast<FT_Fixed>(std::cos(a) * 65536.0);
        matrix.xy = static_cast<FT_Fixed>(-std::sin(a) * 65536.0);
        matrix.yx = static_cast<FT_Fixed>(std::sin(a) * 65536.0);
        matrix.yy = static_cast<FT_Fixed>(std::cos(a) * 65536.0);
        FT_Set_Transform(font->mFace, &matrix, nullptr);
    }
    return font;
}

KitFont::~KitFont()
{
    if (mFace)
    {
        KitFontLibrary& library = KitFontLibrary::Instance();
        std::lock_guard<std::mutex> lock(library.Mutex());
        FT_Done_Face(mFace);
    }
}

// fontconfig keeps a few blocks from parsing its configuration files until the
// process ends; LeakSanitizer (sanitizer builds) would report them in every
// program that draws text. Called by the sanitizer runtime only.
extern "C" const char* __lsan_default_suppressions();
// The sanitizer runtime finds this function by its exact name, so it must keep both the name and C
// linkage.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
