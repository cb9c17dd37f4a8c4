/*
 * Builds the complete editor offscreen and checks its controls, hit testing, bitmap sharing and
 * resource lookup. The tests reach controls by their index in the editor's list, so a control
 * added or moved there shifts the numbers used throughout. Each test calls Build first: it creates
 * the editor, keeps a bare pointer to it in mGraphics and hands ownership to the plug. Expected
 * rectangles are worked out from the artwork constants and from text measured by the same graphics
 * object, so they follow the installed font.
 */
#include "CirraneVersion.h"
#include "editor/CirraneArtwork.h"
#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IBitmapControl.h"
#include "editor/IBitmapControlAnim2.h"
#include "editor/ICaptionControl.h"
#include "editor/IChosenFileControl.h"
#include "editor/IGraphics.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IKnobMultiControl.h"
#include "editor/ITextControl.h"
#include "editor/IToggleCaptionControl.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
#include "tests/editor/EditorTestPlug.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>

namespace
{
enum class Kind
{
    Bitmap,
    Anim,
    Help,
    Knob,
    Text,
    Caption,
    Toggle,
    ChosenFile
};

// Asks for the more specific types first, because dynamic_cast also succeeds for a base class: a
// type that derives from another one in this list has to be tried before it. Bitmap is what
// remains when no cast matches, so a control of a new kind is reported as Bitmap until it gets a
// line here.
Kind KindOf(IControl* c)
{
    if (dynamic_cast<IChosenFileControl*>(c))
        return Kind::ChosenFile;
    if (dynamic_cast<IToggleCaptionControl*>(c))
        return Kind::Toggle;
    if (dynamic_cast<ICaptionControl*>(c))
        return Kind::Caption;
    if (dynamic_cast<ITextControl*>(c))
        return Kind::Text;
    if (dynamic_cast<IKnobMultiControl*>(c))
        return Kind::Knob;
    if (dynamic_cast<IBitmapControlAnim2*>(c))
        return Kind::Anim;
    if (dynamic_cast<IHelpButtonControl*>(c))
        return Kind::Help;
    return Kind::Bitmap;
}

// Knobs are asked through their own type before the plain bitmap controls. A control that is
// neither, such as a text, gives 0, the same number its row in the layout table carries.
int StripFrames(IControl* c)
{
    if (auto* k = dynamic_cast<IKnobMultiControl*>(c))
        return k->Strip().N;
    if (auto* b = dynamic_cast<IBitmapControl*>(c))
        return b->Strip().N;
    return 0;
}

class LayoutTest : public ::testing::Test
{
protected:
    void Build(const std::string& folder)
    {
        auto editor = BuildOffscreenCirraneEditor(mPlug, folder);
        // Taken before the move, which leaves the local pointer empty; the editor object itself
        // stays where it is.
        mGraphics = editor.get();
        mPlug.AttachEditor(std::move(editor));
    }
    // Width of a knob label as the layout measures it.
    int LabelWidth(const char* text)
    {
        IText style("Tahoma", 20, IText::kStyleBold, IColor(255, 110, 110, 110), IText::kAlignCenter);
        // Starts empty: with the last argument true the call is used to measure, and the text's
        // extent is read back from r.
        IRECT r(0, 0, 0, 0);
        mGraphics->RenderText(style, text, r, true);
        return r.R - r.L;
    }
    IRECT LabelRect(const char* text, int knobX, int knobW, int top)
    {
        const int w = LabelWidth(text);
        // The two halves are rounded separately. A 64 wide knob and a 41 wide text give 32 - 20 =
        // 12, where (64 - 41) / 2 would give 11, so merging the divisions can move the expected
        // label by a pixel.
        const int d = knobW / 2 - w / 2;
        return IRECT(knobX + d, top, knobX + d + w, top + 20);
    }
    // The help button's message: its text padded, centred, just above the button.
    IRECT MessageRect()
    {
        IText style("Tahoma", 12, IText::kStyleNormal, IColor(255, 240, 240, 255), IText::kAlignCenter);
        IRECT r(0, 0, 0, 0);
        mGraphics->RenderText(style, kNoManualOpenerMessage, r, true);
        // The padding counts on both sides, hence twice in each direction.
        const int w = r.R - r.L + 2 * IHelpMessageControl::kPaddingX;
        const int h = r.B - r.T + 2 * IHelpMessageControl::kPaddingY;
        // Centred in the editor's width of 454. The button's top edge is at 444 - kHelpButtonSize,
        // and the message ends 4 pixels above it.
        const int left = (454 - w) / 2, bottom = 444 - CirraneArtwork::kHelpButtonSize - 4;
        return IRECT(left, bottom - h, left + w, bottom);
    }

    EditorTestPlug mPlug;
    // Null until Build has run; the editor it points to belongs to mPlug.
    IGraphicsOffscreen* mGraphics = nullptr;
};

TEST_F(LayoutTest, ControlListMatchesTheLayoutTable)
{
    using namespace CirraneArtwork;
    Build(SourceResourceFolder());
    // Fatal on a mismatch, since the loop below reads 28 controls and 28 rows by index.
    ASSERT_EQ(mGraphics->ControlCount(), 28);

    const int hz = kHeadZoneH;
    const int knobH = kDirectionKnobSize, knobW = kDirectionKnobSize;
    const int blueW = kBlueKnobSize, blueH = kBlueKnobSize;
    const int fW = kTextFieldW, fH = kTextFieldH;
    // Twice the half rounds an odd size down to an even one: 85 would give 84. The backdrops are
    // placed with these values, while the value fields use the full knob size.
    const int headF = 2 * (knobH / 2), blueF = 2 * (blueH / 2);
    // Left edges that centre a text field under its knob: the knob's left, plus half the knob,
    // minus half the field. The numbers 66, 225, 110 and 272 are the knobs' own left edges in the
    // table.
    const int azL = 66 + knobW / 2 - fW / 2, elL = 225 + knobW / 2 - fW / 2;
    const int wL = 110 + blueW / 2 - fW / 2, gL = 272 + blueW / 2 - fW / 2;
    const int logoH = kLogoSize;
    // A toggle is one control that holds its label with the value field below it, so its height is
    // the sum of both.
    const int toggleH = IToggleCaptionControl::kLabelHeight + fH;

    // One row per control, in the order of the editor's list. A param of -1 marks a control
    // without a parameter, and frames of 0 marks one whose strip is not compared.
    const struct
    {
        Kind kind;
        int frames;
        int param;
        IRECT rect;
        bool transparent;
    } rows[] = {
        {Kind::Bitmap, 1, -1, IRECT(0, 0, kBackgroundW, kBackgroundH), false},
        {Kind::Bitmap, 1, -1, IRECT(4, 4, 4 + kHeadZoneW, 4 + hz), true},
        {Kind::Bitmap, 1, -1, IRECT(azL, headF + fH - 17, azL + fW, headF + 2 * fH - 17), true},
        {Kind::Bitmap, 1, -1, IRECT(110, 30, 110 + kHeadAzimuthW, 30 + kHeadAzimuthH), true},
        {Kind::Bitmap, 1, -1, IRECT(elL, headF + fH - 17, elL + fW, headF + 2 * fH - 17), true},
        {Kind::Bitmap, 1, -1, IRECT(264, 34, 264 + kHeadElevationW, 34 + kHeadElevationH), true},
        {Kind::Bitmap, 1, -1, IRECT(wL, 289 + blueF + fH, wL + fW, 289 + blueF + 2 * fH), true},
        {Kind::Bitmap, 1, -1, IRECT(gL, 289 + blueF + fH, gL + fW, 289 + blueF + 2 * fH), true},
        {Kind::Anim, 31, -1, IRECT(454 - kLogoSize, 447 - logoH, 454, 447), true},
        {Kind::Bitmap, 1, -1, IRECT(5, 435 - kPlugNameH, 5 + kPlugNameW, 435), true},
        {Kind::Help, 1, -1, IRECT(410 - kHelpButtonSize, 444 - kHelpButtonSize, 410, 444), false},
        {Kind::Knob, 180, 0, IRECT(66, 4, 66 + knobW, 4 + knobH), false},
        {Kind::Knob, 90, 1, IRECT(225, 4, 225 + knobW, 4 + knobH), false},
        {Kind::Knob, 180, 2, IRECT(110, 290, 110 + blueW, 290 + blueH), false},
        {Kind::Knob, 180, 3, IRECT(272, 290, 272 + blueW, 290 + blueH), false},
        {Kind::Text, 0, -1, LabelRect("AZIMUTH", 66, knobW, hz + 9), true},
        {Kind::Caption, 0, 0, IRECT(azL, knobH - 2, azL + fW, knobH + 12), false},
        {Kind::Text, 0, -1, LabelRect("ELEVATION", 225, knobW, hz + 9), true},
        {Kind::Caption, 0, 1, IRECT(elL, knobH - 2, elL + fW, knobH + 12), false},
        {Kind::Text, 0, -1, LabelRect("WIDTH", 110, blueW, 255), true},
        {Kind::Caption, 0, 2, IRECT(wL, blueH + 304, wL + fW, blueH + 318), false},
        {Kind::Text, 0, -1, LabelRect("GAIN", 272, blueW, 255), true},
        {Kind::Caption, 0, 3, IRECT(gL, blueH + 304, gL + fW, blueH + 318), false},
        {Kind::Text, 0, -1, IRECT(221, 433, 233, 433), false},
        {Kind::ChosenFile, 0, -1, IRECT(24, 204, 430, 228), false},
        {Kind::Toggle, 0, 4, IRECT(15, 312, 15 + fW, 312 + toggleH), false},
        {Kind::Toggle, 0, 5, IRECT(359, 312, 359 + fW, 312 + toggleH), false},
        {Kind::Text, 0, -1, MessageRect(), true},
    };
    for (int i = 0; i < 28; ++i)
    {
        IControl* c = mGraphics->ControlAt(i);
        const auto& row = rows[i];
        // The index and the run-time type go into the message, because a control out of order
        // makes many rows fail at once and the first one shows where the order broke.
        EXPECT_EQ(KindOf(c), row.kind) << "index " << i << " is a " << typeid(*c).name();
        EXPECT_EQ(c->ParamIdx(), row.param) << "index " << i;
        EXPECT_EQ(c->Rect(), row.rect) << "index " << i << ": " << c->Rect().L << "," << c->Rect().T << ","
                                       << c->Rect().R << "," << c->Rect().B;
        EXPECT_EQ(c->IsMouseTransparent(), row.transparent) << "index " << i;
        if (row.frames > 0)
        {
            EXPECT_EQ(StripFrames(c), row.frames) << "index " << i;
        }
        // The background copies, everything else blends.
        EXPECT_EQ(c->Blend().mMethod, i == 0 ? IChannelBlend::kBlendCopy : IChannelBlend::kBlendAlpha) << "index " << i;
        EXPECT_FLOAT_EQ(c->Blend().mWeight, 1.0f);
        // Value fields and toggles must leave their prompt enabled and knobs must have it
        // disabled; for the other kinds the flag is not checked.
        if (row.kind == Kind::Caption || row.kind == Kind::Toggle)
        {
            EXPECT_FALSE(c->PromptDisabled()) << "index " << i;
        }
        if (row.kind == Kind::Knob)
        {
            EXPECT_TRUE(c->PromptDisabled());
        }
    }

    // In control order from index 11: the two direction knobs have gearing 2, the two blue ones 4.
    const double gearings[] = {2.0, 2.0, 4.0, 4.0};
    for (int i = 0; i < 4; ++i)
    {
        // The static casts here and below rely on the kinds listed in rows. When an index changes
        // there, it has to change here too, or the cast names the wrong type.
        auto* knob = static_cast<IKnobMultiControl*>(mGraphics->ControlAt(11 + i));
        EXPECT_DOUBLE_EQ(knob->Gearing(), gearings[i]);
        EXPECT_EQ(knob->Direction(), 0);
    }
    EXPECT_EQ(static_cast<ITextControl*>(mGraphics->ControlAt(15))->String(), "AZIMUTH");
    EXPECT_EQ(static_cast<ITextControl*>(mGraphics->ControlAt(17))->String(), "ELEVATION");
    EXPECT_EQ(static_cast<ITextControl*>(mGraphics->ControlAt(19))->String(), "WIDTH");
    EXPECT_EQ(static_cast<ITextControl*>(mGraphics->ControlAt(21))->String(), "GAIN");
    EXPECT_EQ(static_cast<ITextControl*>(mGraphics->ControlAt(23))->String(), std::string("v") + kCirraneVersionText);
    // Index 16 is the Azimuth value field. It serves below as the reference for the toggles'
    // fields, as the knob label at 15 does for their label colour.
    const IText& caption = mGraphics->ControlAt(16)->Text();
    EXPECT_STREQ(caption.mFont, "Tahoma");
    EXPECT_EQ(caption.mSize, 14);
    EXPECT_EQ(caption.mStyle, IText::kStyleBold);
    EXPECT_EQ(caption.mColor, IColor(255, 240, 240, 255));
    EXPECT_EQ(mGraphics->ControlAt(15)->Text().mColor, IColor(255, 110, 110, 110));
    EXPECT_EQ(mGraphics->ControlAt(23)->Text().mSize, 12);
    // The HRTF set's line in the version label's style.
    EXPECT_EQ(mGraphics->ControlAt(24)->Text().mSize, 12);
    EXPECT_EQ(mGraphics->ControlAt(24)->Text().mColor, mGraphics->ControlAt(23)->Text().mColor);
    // The toggles: a smaller label in the knob labels' face and colour, over a field like the knobs' value fields.
    const struct
    {
        int index;
        const char* label;
    } toggles[] = {{25, "QUALITY"}, {26, "DIFFUSE EQ"}};
    for (const auto& t : toggles)
    {
        auto* toggle = static_cast<IToggleCaptionControl*>(mGraphics->ControlAt(t.index));
        EXPECT_EQ(toggle->Label(), t.label);
        EXPECT_STREQ(toggle->LabelStyle().mFont, "Tahoma");
        EXPECT_EQ(toggle->LabelStyle().mSize, 12);
        EXPECT_EQ(toggle->LabelStyle().mStyle, IText::kStyleBold);
        EXPECT_EQ(toggle->LabelStyle().mColor, mGraphics->ControlAt(15)->Text().mColor);
        EXPECT_EQ(toggle->Text().mSize, caption.mSize);
        EXPECT_EQ(toggle->Text().mColor, caption.mColor);
        const IRECT& r = toggle->Rect();
        // The field takes the bottom kTextFieldH pixels at full width, and the label has what is
        // left above it.
        EXPECT_EQ(toggle->FieldRect(), IRECT(r.L, r.B - kTextFieldH, r.R, r.B)) << t.label;
    }
    auto* logo = static_cast<IBitmapControlAnim2*>(mGraphics->ControlAt(8));
    // The 31 frames are numbered 0 to 30. Time 1999 gives the last one, so 1000 lies about half
    // way, and the tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(logo->FrameAt(1000), 15, 1);
    EXPECT_EQ(logo->FrameAt(1999), 30);
    EXPECT_EQ(mGraphics->FrameRate(), 25);
    EXPECT_EQ(mGraphics->Width(), 454);
    EXPECT_EQ(mGraphics->Height(), 448);
}

TEST_F(LayoutTest, ArtworkLoadedFromFilesAndSharedById)
{
    Build(SourceResourceFolder());
    auto* width = static_cast<IKnobMultiControl*>(mGraphics->ControlAt(13));
    auto* gain = static_cast<IKnobMultiControl*>(mGraphics->ControlAt(14));
    // Same image under two ids: two bitmaps. The four backdrops and the toggles' fields share id 104.
    EXPECT_NE(width->Strip().mBitmap, gain->Strip().mBitmap);
    // The backdrop at index 2 is the reference; pointer equality shows that the others hold the
    // same bitmap object and not an equal copy.
    const KitBitmap* field = static_cast<IBitmapControl*>(mGraphics->ControlAt(2))->Strip().mBitmap;
    for (const int i : {4, 6, 7})
        EXPECT_EQ(static_cast<IBitmapControl*>(mGraphics->ControlAt(i))->Strip().mBitmap, field);
    for (const int i : {25, 26})
        EXPECT_EQ(static_cast<IToggleCaptionControl*>(mGraphics->ControlAt(i))->Field().mBitmap, field);
    // A second editor takes every bitmap from the cache.
    EditorTestPlug other;
    auto second = BuildOffscreenCirraneEditor(other, "/nonexistent");
    // Indices 0 to 14 cover the bitmaps and knobs, which come before the first text. Pairs that do
    // not cast to IBitmapControl are passed over.
    for (int i = 0; i < 15; ++i)
    {
        auto* a = dynamic_cast<IBitmapControl*>(mGraphics->ControlAt(i));
        auto* b = dynamic_cast<IBitmapControl*>(second->ControlAt(i));
        if (a && b)
        {
            EXPECT_EQ(a->Strip().mBitmap, b->Strip().mBitmap) << "index " << i;
        }
    }
}

TEST_F(LayoutTest, KnobIsHitAboveTheHeadPictureBeneathIt)
{
    Build(SourceResourceFolder());
    // The head picture at index 3 lies under this point too, but it is transparent to the mouse,
    // so the hit goes to the knob.
    EXPECT_EQ(mGraphics->ControlIndexAt(141, 79), 11);  // inside the head seen from above
    EXPECT_EQ(mGraphics->ControlIndexAt(300, 79), 12);
    EXPECT_EQ(mGraphics->ControlIndexAt(141, 155), 16);  // the Azimuth value field
    // The label's rectangle runs from 433 to 433 and so has no height; the point falls through to
    // the background.
    EXPECT_EQ(mGraphics->ControlIndexAt(227, 438), 0);   // the version label is never hit
    EXPECT_EQ(mGraphics->ControlIndexAt(55, 316), 25);   // the Quality label takes clicks as its field does
    EXPECT_EQ(mGraphics->ControlIndexAt(399, 335), 26);  // the Diffuse EQ field
    EXPECT_EQ(mGraphics->ControlIndexAt(2, 2), 0);
    // Left of the editor, where not even the background lies: -1 stands for no control.
    EXPECT_EQ(mGraphics->ControlIndexAt(-1, 2), -1);
}

TEST_F(LayoutTest, ResourceFolderAndManualPathComeFromTheMarkerFile)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "cirrane-resources";
    std::filesystem::create_directories(folder / "img");
    // The temporary stream closes at the end of this statement, so the marker is on disk before
    // Build looks for it. The folder holds no artwork; the marker alone makes it count as the
    // resource folder.
    std::ofstream(folder / "dummy.txt") << "marker\n";
    Build(folder.string());
    std::string resources;
    mGraphics->ResourceFolder(resources);
    EXPECT_EQ(resources, folder.string());
    auto* help = static_cast<IHelpButtonControl*>(mGraphics->ControlAt(10));
    EXPECT_EQ(help->ManualPath(), folder.string() + "/OV-Cirrane_manual-EN.pdf");
    // The checks above are EXPECTs, which do not leave the test, so a failed one still gets here
    // and the folder is removed.
    std::filesystem::remove_all(folder);
}

TEST_F(LayoutTest, SearchFolderMayBeTheParentOfTheResources)
{
    // The source folder itself is passed, and the lookup has to settle on its resources subfolder.
    Build(CIRRANE_SOURCE_DIR);
    std::string resources;
    mGraphics->ResourceFolder(resources);
    EXPECT_EQ(resources, std::string(CIRRANE_SOURCE_DIR) + "/resources");
    std::string png;
    // The name already begins with "resources/", yet the result contains that folder only once.
    mGraphics->ResourcePathOf(png, "resources/img/knob-azimuth.png");
    EXPECT_EQ(png, resources + "/img/knob-azimuth.png");
    // A sentinel: a name that is not found must leave the caller's string as it was.
    std::string none = "unchanged";
    mGraphics->ResourcePathOf(none, "no-such-file.png");
    EXPECT_EQ(none, "unchanged");
}

TEST_F(LayoutTest, MissingArtworkStillGivesAUsableEditor)
{
    using namespace CirraneArtwork;
    // Ids not yet cached in this process would load from here: nothing is there.
    Build("/nonexistent-cirrane-folder");
    // Unlike ResourcePathOf, ResourceFolder does write its result when nothing is found: the
    // sentinel has to be replaced by an empty string.
    std::string resources = "unchanged";
    mGraphics->ResourceFolder(resources);
    EXPECT_EQ(resources, "");
    // The path is the folder plus "/" and the file name, so an empty folder leaves the leading
    // slash.
    EXPECT_EQ(static_cast<IHelpButtonControl*>(mGraphics->ControlAt(10))->ManualPath(), "/OV-Cirrane_manual-EN.pdf");
    // The knob keeps its size from the constant, whether or not its image could be loaded, and so
    // can still be hit below.
    EXPECT_EQ(mGraphics->ControlAt(11)->Rect(), IRECT(66, 4, 66 + kDirectionKnobSize, 4 + kDirectionKnobSize));
    EXPECT_NE(mGraphics->RedrawAll(), nullptr);
    // The knob still works.
    IMouseKeys keys;
    keys.L = true;
    mGraphics->OnMouseDown(141, 79, keys);
    // From y 79 to 60 is 19 pixels upwards, which must raise the Azimuth value above 0.
    mGraphics->OnMouseDrag(141, 60, keys);
    mGraphics->OnMouseUp(141, 60, keys);
    EXPECT_GT(mPlug.ParamAt(0)->Value(), 0.0);
}
}  // namespace
