// The Cocoa layer's arithmetic, on every platform: coordinate conversions,
// key mapping, modifier flags, wheel deltas, the high-density doubling, the
// pixel order GNUstep takes, bundle paths and the popup labels it shows.
#include "editor/IPopupMenu.h"
#include "editor/KeyCodes.h"
#include "editor/MenuLabels.h"
#include "editor/mac/CocoaBundlePath.h"
#include "editor/mac/CocoaGeometry.h"
#include "editor/mac/CocoaKeys.h"
#include "editor/mac/CocoaPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Height of the editor in pixels. The geometry functions take it because editor y runs down from
// the top while view y runs up from the bottom.
constexpr int kHeight = 448;

TEST(CocoaGeometry, EditorRectangleBecomesViewRectangleOnePixelLarger)
{
    struct Case
    {
        IRECT editor;
        double x, y, w, h;
    };
    // The view's y is height - B - 1, and each side gains one pixel. In the first case y = 448 -
    // 40 - 1 = 407 and w = 30 - 10 + 1 = 21. The full editor rectangle therefore starts one pixel
    // below the view's origin, at y = -1.
    const Case cases[] = {
        {IRECT(10, 20, 30, 40), 10, 407, 21, 21},
        {IRECT(0, 0, 454, 448), 0, -1, 455, 449},
        {IRECT(414, 407, 454, 447), 414, 0, 41, 41},
    };
    for (const Case& c : cases)
    {
        const CocoaViewRect v = EditorRectToView(c.editor, kHeight);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.w, c.w);
        EXPECT_EQ(v.h, c.h);
    }
}

TEST(CocoaGeometry, ViewRectangleBecomesEditorRectangleTruncated)
{
    struct Case
    {
        CocoaViewRect view;
        IRECT editor;
    };
    // This is not the inverse of EditorRectToView: 10, 407, 21, 21 comes back with R and B one
    // larger than the 30 and 40 it was made from. Each member is truncated before the sums, so
    // 10.9 and 20.9 give R = 10 + 20 = 30, not 31, and T = 448 - (407 + 20) = 21.
    const Case cases[] = {
        {{0, 0, 454, 448}, IRECT(0, 0, 454, 448)},
        {{10, 407, 21, 21}, IRECT(10, 20, 31, 41)},
        {{10.9, 407.9, 20.9, 20.9}, IRECT(10, 21, 30, 41)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewRectToEditor(c.view, kHeight), c.editor);
}

TEST(CocoaGeometry, ViewPointBecomesEditorPointWithTheTwoAndThreePixelOffsets)
{
    struct Case
    {
        double px, py;
        int x, y;
    };
    // The point is truncated first, then flipped and shifted: 100.7 gives 100 - 2 = 98, and 300.2
    // gives 448 - 300 - 3 = 145. The result is not clamped, so a point at the view's corner yields
    // x = -2.
    const Case cases[] = {
        {100.7, 300.2, 98, 145},
        {0, 0, -2, 445},
        {2, 445, 0, 0},
        {455.9, 0.99, 453, 445},
    };
    for (const Case& c : cases)
    {
        const CocoaEditorPoint p = ViewPointToEditor(c.px, c.py, kHeight);
        EXPECT_EQ(p.x, c.x) << c.px;
        EXPECT_EQ(p.y, c.y) << c.py;
    }
}

TEST(CocoaWheel, PreciseDeltasAreScaledToLines)
{
    // A precise delta is the first number times 0.1 and ignores the second; otherwise the second
    // number is passed on as it is, sign included.
    EXPECT_DOUBLE_EQ(CocoaWheelDelta(true, 12.0, 3.0), 1.2);
    EXPECT_DOUBLE_EQ(CocoaWheelDelta(true, -5.0, 0.0), -0.5);
    EXPECT_DOUBLE_EQ(CocoaWheelDelta(false, 12.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(CocoaWheelDelta(false, 0.0, -1.0), -1.0);
}

TEST(CocoaKeys, MacVirtualKeysAndCharactersGiveTheTableCodes)
{
    struct Case
    {
        unsigned short virtualKey;
        uint32_t character;
        int code;
    };
    // Both cases of a letter share one code, and a digit's code is kKeyCodeDigit0 plus its value.
    // Tab is set apart from the keys without a code of their own: it gives kKeyCodeToHost, Return
    // only kKeyCodeOther.
    const Case cases[] = {
        {49, ' ', kKeyCodeSpace},     {126, 0xF700, kKeyCodeUp},
        {126, 'x', kKeyCodeUp},  // the up arrow whatever character it carries
        {125, 0xF701, kKeyCodeDown},  {123, 0xF702, kKeyCodeLeft},
        {124, 0xF703, kKeyCodeRight}, {0, 'a', kKeyCodeLetterA},
        {0, 'A', kKeyCodeLetterA},    {26, '7', kKeyCodeDigit0 + 7},
        {27, '-', kKeyCodeOther},     {48, '\t', kKeyCodeToHost},
        {36, '\r', kKeyCodeOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFor(KeyNameFromMacVirtualKey(c.virtualKey), c.character), c.code)
            << c.virtualKey << " " << c.character;
}

TEST(CocoaKeys, CharactersAloneGiveTheTableCodesWhereKeyCodesAreNotMac)
{
    // GNUstep's keyCode is an X11 key code: the characters tell the keys apart.
    struct Case
    {
        uint32_t character;
        int code;
    };
    // Letter codes count up from kKeyCodeLetterA, so 'z' is 25 further on and 'Q' 16. The arrows
    // end at 0xF703: the next character, 0xF704, must fall through to kKeyCodeOther.
    const Case cases[] = {
        {' ', kKeyCodeSpace},    {0xF700, kKeyCodeUp},        {0xF701, kKeyCodeDown},      {0xF702, kKeyCodeLeft},
        {0xF703, kKeyCodeRight}, {'z', kKeyCodeLetterA + 25}, {'Q', kKeyCodeLetterA + 16}, {'0', kKeyCodeDigit0},
        {'-', kKeyCodeOther},    {0xF704, kKeyCodeOther},     {'\t', kKeyCodeToHost},      {'\n', kKeyCodeToHost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCodeFor(KeyNameFromCocoaCharacter(c.character), c.character), c.code) << c.character;
}

TEST(CocoaKeys, ModifierFlagsBecomeMouseKeys)
{
    struct Case
    {
        unsigned long flags;
        bool right;
        const char* keys;  // L R S C A
    };
    // Command makes a left press count as left and right together. On a right press L stays clear
    // and Command changes nothing.
    const Case cases[] = {
        {0, false, "L----"},
        {kCocoaShiftFlag, false, "L-S--"},
        {kCocoaControlFlag | kCocoaOptionFlag, false, "L--CA"},
        {kCocoaCommandFlag, false, "LR---"},
        {0, true, "-R---"},
        {kCocoaCommandFlag, true, "-R---"},
        {kCocoaShiftFlag | kCocoaControlFlag | kCocoaOptionFlag, true, "-RSCA"},
    };
    for (const Case& c : cases)
    {
        const IMouseKeys k = CocoaMouseKeys(c.flags, c.right);
        // Each key has a fixed place in the string, so one comparison checks all five and a
        // failure shows which of them differs.
        const std::string got = {k.L ? 'L' : '-', k.R ? 'R' : '-', k.S ? 'S' : '-', k.C ? 'C' : '-', k.A ? 'A' : '-'};
        EXPECT_EQ(got, c.keys) << c.flags << " " << c.right;
    }
}

TEST(CocoaPixels, DoublingMakesTwoByTwoBlocksInAlignedRowsOfFourPixels)
{
    // 3 x 2 pixels in rows of 5: the doubled rows are 6 rounded up to 8 long.
    const std::vector<uint32_t> src = {1, 2, 3, 0xDEAD, 0xDEAD, 4, 5, 6, 0xDEAD, 0xDEAD};
    // Only the first three pixels of each source row belong to the image. If rows were stepped by
    // the width instead of the span of 5, the second row would start at a 0xDEAD.
    CocoaImage image{src.data(), 3, 2, 5};
    std::vector<uint8_t> buffer;
    const CocoaImage doubled = DoubleImage(image, buffer);
    ASSERT_EQ(doubled.width, 6);
    ASSERT_EQ(doubled.height, 4);
    ASSERT_EQ(doubled.rowSpan, 8);
    // A byte vector promises no 32-byte alignment of its own, so the pixel address itself is
    // checked. Rows of 8 pixels take 32 bytes, which keeps every later row aligned too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(doubled.pixels) % 32, 0u);
    const uint32_t expected[4][6] = {{1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6}, {4, 4, 5, 5, 6, 6}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(doubled.pixels[y * doubled.rowSpan + x], expected[y][x]) << x << "," << y;

    // The buffer is reused for an image of the same size.
    const uint8_t* before = buffer.data();
    // The address was taken after the first call had grown the empty vector, so a different one
    // now would mean a new allocation.
    DoubleImage(image, buffer);
    EXPECT_EQ(buffer.data(), before);
}

TEST(CocoaPixels, BlueGreenRedAlphaBecomesRedGreenBlueAlphaInTightRows)
{
    // Bytes in memory: B G R A.
    const uint8_t src[] = {10, 20, 30, 255, 1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE,  // row 0 and its padding
                           40, 50, 60, 128, 7, 8, 9, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    // The span of 3 counts pixels, not bytes: each row takes 12 bytes, of which 8 are image.
    CocoaImage image{reinterpret_cast<const uint32_t*>(src), 2, 2, 3};
    uint8_t out[16] = {};
    CopyToRgba(image, out);
    // Red and blue change places while green and alpha stay. Colours are not scaled by alpha: 7,
    // 8, 9 with alpha 0 still becomes 9, 8, 7.
    const uint8_t expected[16] = {30, 20, 10, 255, 3, 2, 1, 4, 60, 50, 40, 128, 9, 8, 7, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(CocoaBundle, ModuleFolderAndResourceNames)
{
    // The folder is what stands before the last slash, except that a module directly under the
    // root keeps the slash and a bare name gives the current folder.
    EXPECT_EQ(BundleFolderOfModule("/usr/lib/Cirrane.bundle/cirrane.so"), "/usr/lib/Cirrane.bundle");
    EXPECT_EQ(BundleFolderOfModule("/cirrane"), "/");
    EXPECT_EQ(BundleFolderOfModule("cirrane"), ".");
    EXPECT_EQ(BundleFolderOfModule(""), "");

    struct Case
    {
        const char* file;
        const char* base;
        const char* type;
    };
    // Folders are dropped and the name is split at its last dot, so archive.tar.gz keeps
    // "archive.tar" as its base. Without a dot the whole name is the base.
    const Case cases[] = {
        {"resources/img/background.png", "background", "png"},
        {"manual/OV-Cirrane_manual-EN.pdf", "OV-Cirrane_manual-EN", "pdf"},
        {"dummy.txt", "dummy", "txt"},
        {"archive.tar.gz", "archive.tar", "gz"},
        {"README", "README", ""},
    };
    for (const Case& c : cases)
    {
        std::string base, type;
        ResourceNameAndType(c.file, base, type);
        EXPECT_EQ(base, c.base) << c.file;
        EXPECT_EQ(type, c.type) << c.file;
    }
}

TEST(CocoaMenu, PrefixedLabelsAsThePopupShowsThem)
{
    IPopupMenu menu;
    menu.mPrefix = 2;
    menu.AddItem("Left");
    menu.AddItem("Centre");
    menu.AddItem("Right");
    // The prefix is the least number of digits, and the number shown is the index plus one, padded
    // with zeros: index 2 with prefix 2 gives "03", index 9 with prefix 3 gives "010". Prefix 0
    // leaves the text bare.
    EXPECT_EQ(MenuItemLabel(menu.mPrefix, 2, menu.ItemAt(2).mText), "03: Right");
    EXPECT_EQ(MenuItemLabel(1, 0, "A"), "1: A");
    EXPECT_EQ(MenuItemLabel(3, 9, "B"), "010: B");
    EXPECT_EQ(MenuItemLabel(0, 4, "C"), "C");
}
}  // namespace
