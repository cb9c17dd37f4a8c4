#pragma once

#include <memory>
#include <string>

typedef struct FT_FaceRec_* FT_Face;

enum class KitFontQuality
{
    Default,  // what the system's font configuration asks for
    Aliased,  // not antialiased
    Antialiased,
};

// A system font at one pixel height: the face fontconfig picks for the name
// (its substitute when that face is not installed), opened with FreeType.
class KitFont
{
public:
    // rotationTenths: counter-clockwise, tenths of a degree; weight 400 or 700.
    // Null when no face can be found or opened.
    static std::unique_ptr<KitFont> Create(const std::string& face, int pixelHeight, int rotationTenths, int weight,
                                           bool italic, KitFontQuality quality);
    ~KitFont();
    KitFont(const KitFont&) = delete;
    KitFont& operator=(const KitFont&) = delete;

    // The family actually used, e.g. the substitute's name.
    const std::string& FamilyName() const { return mFamily; }
    int PixelHeight() const { return mPixelHeight; }
    // Pixels from the top of a line to its baseline, and from the top to the next line's top.
    int Ascent() const { return mAscent; }
    int LineHeight() const { return mLineHeight; }

    FT_Face Face() const { return mFace; }
    int RotationTenths() const { return mRotationTenths; }
    bool Antialiased() const { return mAntialiased; }
    bool SyntheticBold() const { return mSyntheticBold; }
    bool SyntheticItalic() const { return mSyntheticItalic; }

private:
    KitFont() = default;

    FT_Face mFace = nullptr;
    std::string mFamily;
    int mPixelHeight = 0;
    int mAscent = 0;
    int mLineHeight = 0;
    int mRotationTenths = 0;
    bool mAntialiased = true;
    bool mSyntheticBold = false;
    bool mSyntheticItalic = false;
};
