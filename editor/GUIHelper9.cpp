/*
 * Builds the editor's controls and places them by bitmap sizes, measured text and the editor's
 * width and height. Bitmaps come through LoadStrip; each new control goes into one of three lists,
 * for pictures, knobs or texts. Nothing reaches the graphics object until AttachAll hands the
 * lists over and empties them, so it has to follow the Create calls. A knob is built together with
 * its label, field backdrop and value caption by CreateKnobCommon, which both public knob methods
 * call with different vertical offsets.
 */
#include "editor/GUIHelper9.h"

#include "editor/CirraneArtwork.h"
#include "editor/IBitmapControl.h"
#include "editor/IBitmapControlAnim2.h"
#include "editor/ICaptionControl.h"
#include "editor/IChosenFileControl.h"
#include "editor/IGraphics.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IKnobMultiControl.h"
#include "editor/ITextControl.h"
#include "editor/IToggleCaptionControl.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The size is looked up by file name and passed on with the load. frames has to match the artwork,
// since callers divide the strip's height by it.
IStripBitmap LoadStrip(IGraphics* graphics, int bitmapId, const char* fileName, int frames)
{
    int w = 0, h = 0;
    CirraneArtworkSize(fileName, w, h);
    return graphics->LoadBitmapStrip(bitmapId, fileName, frames, false, w, h);
}
}  // namespace

GUIHelper9::GUIHelper9() = default;

IText GUIHelper9::KnobLabelStyle(const IColor& color)
{
    return IText("Tahoma", 20, IText::kStyleBold, color, IText::kAlignCenter);
}

IText GUIHelper9::CaptionStyle()
{
    // Typed text keeps the colour of the displayed value, on black.
    IText style("Tahoma", 14, IText::kStyleBold, IColor(255, 240, 240, 255), IText::kAlignCenter);
    style.mEntryBackground = IColor(255, 0, 0, 0);
    style.mEntryForeground = IColor(255, 240, 240, 255);
    return style;
}

IText GUIHelper9::ToggleLabelStyle(const IColor& color)
{
    return IText("Tahoma", 12, IText::kStyleBold, color, IText::kAlignCenter);
}

IText GUIHelper9::VersionStyle(const IColor& color)
{
    return IText("Tahoma", 12, IText::kStyleNormal, color, IText::kAlignCenter);
}

IText GUIHelper9::MessageStyle()
{
    return IText("Tahoma", 12, IText::kStyleNormal, IColor(255, 240, 240, 255), IText::kAlignCenter);
}

IControl* GUIHelper9::CreatePicture(IEditorParams* plug, IGraphics* graphics, int x, int y, int bitmapId,
                                    const char* fileName, IStripBitmap* outStrip)
{
    const IStripBitmap strip = LoadStrip(graphics, bitmapId, fileName, 1);
    auto* picture = new IBitmapControl(plug, x, y, strip);
    // Labels, field backdrops, the logo and the plugin name are marked the same way; knobs,
    // captions, toggles and the help button are not.
    picture->SetMouseTransparent(true);
    mPictures.push_back(picture);
    if (outStrip)
        *outStrip = strip;
    return picture;
}

// labelBaseY moves only the label and fieldY only the backdrop and caption, so the two knob
// layouts differ without touching the knob itself. frames must not be zero, as the frame height is
// a division by it.
IKnobMultiControl* GUIHelper9::CreateKnobCommon(IEditorParams* plug, IGraphics* graphics, int bitmapId,
                                                const char* fileName, int frames, double gearing, int x, int y,
                                                int paramIdx, const char* label, int fieldBitmapId,
                                                const char* fieldFileName, int labelBaseY, int fieldY)
{
    const IStripBitmap strip = LoadStrip(graphics, bitmapId, fileName, frames);
    const int frameH = strip.H / frames;
    auto* knob = new IKnobMultiControl(plug, x, y, paramIdx, strip, 0, 4.0 * gearing);
    mKnobs.push_back(knob);

    IText labelStyle = KnobLabelStyle(mLabelColor);
    IRECT measured(0, 0, 0, 0);
    graphics->RenderText(labelStyle, label, measured, true);
    const int w = measured.R - measured.L;
    // Centres the label on the knob. A label wider than the knob gives a negative d and overhangs
    // both sides: with a strip 80 wide and text 100 wide, d is 40 - 50 = -10 and the label runs
    // from x - 10 to x + 90.
    const int d = strip.W / 2 - w / 2;
    auto* text = new ITextControl(plug, IRECT(x + d, labelBaseY - 35, x + d + w, labelBaseY - 15), labelStyle, label);
    text->SetMouseTransparent(true);
    mTexts.push_back(text);

    const IStripBitmap field = LoadStrip(graphics, fieldBitmapId, fieldFileName, 1);
    const int left = x + strip.W / 2 - field.W / 2;
    // The backdrop's top depends on its own height, and an odd frame height is rounded down to
    // even. With frameH 100 and a field 15 high it is fieldY + 114, which is also the caption's
    // top; a field of another height shifts the backdrop but not the caption.
    auto* backdrop = new IBitmapControl(plug, left, fieldY + 2 * (frameH / 2) + field.H - 1, field);
    backdrop->SetMouseTransparent(true);
    mPictures.push_back(backdrop);

    // Bound to the knob's own parameter, so both present one value. The caption is as wide as the
    // field but a fixed 14 pixels high.
    auto* caption = new ICaptionControl(plug, IRECT(left, fieldY + frameH + 14, left + field.W, fieldY + frameH + 28),
                                        paramIdx, CaptionStyle(), true);
    caption->SetPromptDisabled(false);
    mTexts.push_back(caption);
    return knob;
}

IKnobMultiControl* GUIHelper9::CreateHeadKnob(IEditorParams* plug, IGraphics* graphics, int bitmapId,
                                              const char* fileName, int frames, double gearing, int x, int y,
                                              int paramIdx, const char* label, int fieldBitmapId,
                                              const char* fieldFileName, int labelBase)
{
    // CreateKnobCommon puts the label's top 35 above its base, so the 40 added here leaves it 5
    // below y + labelBase. The -20 raises the field: the caption starts at y + frameH - 6,
    // overlapping the picture's last 6 rows.
    return CreateKnobCommon(plug, graphics, bitmapId, fileName, frames, gearing, x, y, paramIdx, label, fieldBitmapId,
                            fieldFileName, y + labelBase + 40, y - 20);
}

IKnobMultiControl* GUIHelper9::CreateKnob(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                                          int frames, double gearing, int x, int y, int paramIdx, const char* label,
                                          int fieldBitmapId, const char* fieldFileName)
{
    return CreateKnobCommon(plug, graphics, bitmapId, fileName, frames, gearing, x, y, paramIdx, label, fieldBitmapId,
                            fieldFileName, y, y);
}

void GUIHelper9::CreateVersionText(IEditorParams* plug, IGraphics* graphics, const char* version)
{
    char text[64];
    // A long version is cut to fit: the buffer holds the "v", up to 62 characters and the
    // terminator.
    std::snprintf(text, sizeof(text), "v%s", version);
    const int x = graphics->Width() / 2;
    const int y = graphics->Height() - 15;
    // Narrower than the text: centring and unclipped drawing put it on x with its top at y.
    mTexts.push_back(new ITextControl(plug, IRECT(x - 6, y, x + 6, y), VersionStyle(mVersionColor), text));
}

void GUIHelper9::CreateChosenFileLine(IEditorParams* plug, IGraphics* graphics)
{
    // Between the labels' bottom (y 199) and the rule (y 232), as wide as the rule.
    const int rule = 24;
    mTexts.push_back(new IChosenFileControl(plug, IRECT(rule, 204, graphics->Width() - rule, 228),
                                            VersionStyle(mVersionColor), MessageStyle()));
}

void GUIHelper9::CreateToggle(IEditorParams* plug, IGraphics* graphics, int x, int y, int paramIdx, const char* label,
                              int fieldBitmapId, const char* fieldFileName)
{
    const IStripBitmap field = LoadStrip(graphics, fieldBitmapId, fieldFileName, 1);
    mTexts.push_back(
        new IToggleCaptionControl(plug, x, y, paramIdx, label, ToggleLabelStyle(mLabelColor), field, CaptionStyle()));
}

void GUIHelper9::CreateLogoAnimation(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName)
{
    // The 31 here and in the height division below must agree, or the logo is misplaced. At rate
    // 0.5 a pass takes 2000 ms, so forth and back takes 4 seconds.
    const IStripBitmap strip = LoadStrip(graphics, bitmapId, fileName, 31);
    auto* logo = new IBitmapControlAnim2(plug, graphics->Width() - strip.W, graphics->Height() - 1 - strip.H / 31,
                                         strip, 0.5, true, true);
    logo->SetMouseTransparent(true);
    mPictures.push_back(logo);
}

void GUIHelper9::CreatePluginName(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName)
{
    const IStripBitmap strip = LoadStrip(graphics, bitmapId, fileName, 1);
    auto* name = new IBitmapControl(plug, 5, graphics->Height() - 13 - strip.H, strip);
    name->SetMouseTransparent(true);
    mPictures.push_back(name);
}

void GUIHelper9::CreateHelpButton(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                                  const char* manualFileName)
{
    const IStripBitmap strip = LoadStrip(graphics, bitmapId, fileName, 1);
    std::string folder;
    graphics->ResourceFolder(folder);
    // Only the name after the last slash is kept, because the manual is looked for directly in the
    // resource folder: "docs/manual.pdf" becomes folder + "/manual.pdf".
    const char* slash = std::strrchr(manualFileName, '/');
    const std::string path = folder + "/" + (slash ? slash + 1 : manualFileName);
    auto* button =
        new IHelpButtonControl(plug, graphics->Width() - 44 - strip.W, graphics->Height() - 4 - strip.H, strip, path);
    mPictures.push_back(button);

    // The reason nothing opens, over the editor: centred, just above the button, on top of every other control.
    IText style = MessageStyle();
    IRECT measured(0, 0, 0, 0);
    graphics->RenderText(style, kNoManualOpenerMessage, measured, true);
    const int w = measured.W() + 2 * IHelpMessageControl::kPaddingX;
    const int h = measured.H() + 2 * IHelpMessageControl::kPaddingY;
    const int left = (graphics->Width() - w) / 2;
    // The box grows upwards from 4 pixels above the button, so a taller message never covers it.
    const int bottom = button->Rect().T - 4;
    auto* message =
        new IHelpMessageControl(plug, IRECT(left, bottom - h, left + w, bottom), style, kNoManualOpenerMessage);
    // The button keeps working with this control after both are attached, so the message has to be
    // a listed control like the others.
    button->SetFailureMessage(message);
    // Staying on top depends on order: texts are attached last, and this is the last text only if
    // no later call adds another.
    mTexts.push_back(message);
}

void GUIHelper9::AttachAll(IGraphics* graphics)
{
    for (IControl* c : mPictures)
        graphics->AttachControl(c);
    for (IControl* c : mKnobs)
        graphics->AttachControl(c);
    for (IControl* c : mTexts)
        graphics->AttachControl(c);
    // Drops the pointers without deleting the controls; a second AttachAll would then attach
    // nothing twice.
    mPictures.clear();
    mKnobs.clear();
    mTexts.clear();
}
