#pragma once

#include "editor/IColor.h"
#include "editor/IStripBitmap.h"
#include "editor/IText.h"

#include <vector>

class IControl;
class IEditorParams;
class IGraphics;
class IKnobMultiControl;

// Creates the editor's widgets with their companions, places them from the
// artwork's sizes and hands them to the editor in a fixed order: pictures,
// then knobs, then texts, each in creation order. A local object of the
// editor's construction; it never owns the controls it lists.
class GUIHelper9
{
public:
    GUIHelper9();

    IControl* CreatePicture(IEditorParams* plug, IGraphics* graphics, int x, int y, int bitmapId, const char* fileName,
                            IStripBitmap* outStrip = nullptr);
    // A knob whose label sits under the head picture, labelBase below its top.
    IKnobMultiControl* CreateHeadKnob(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                                      int frames, double gearing, int x, int y, int paramIdx, const char* label,
                                      int fieldBitmapId, const char* fieldFileName, int labelBase);
    // A knob whose label sits 15 pixels above it.
    IKnobMultiControl* CreateKnob(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                                  int frames, double gearing, int x, int y, int paramIdx, const char* label,
                                  int fieldBitmapId, const char* fieldFileName);
    void CreateVersionText(IEditorParams* plug, IGraphics* graphics, const char* version);
    // The line naming the HRTF set in use, in the band between the direction
    // knobs' labels and the rule above the lower knobs; a click chooses
    // another. Nothing shows while the face takes no files.
    void CreateChosenFileLine(IEditorParams* plug, IGraphics* graphics);
    // A parameter of named values as a small label over a value field, as
    // wide as the field's bitmap, its top left at (x, y); a click steps the value.
    void CreateToggle(IEditorParams* plug, IGraphics* graphics, int x, int y, int paramIdx, const char* label,
                      int fieldBitmapId, const char* fieldFileName);
    void CreateLogoAnimation(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName);
    void CreatePluginName(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName);
    // The button, and the message it shows over the editor when the manual cannot be opened (the last text).
    void CreateHelpButton(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                          const char* manualFileName);
    void AttachAll(IGraphics* graphics);

    static IText KnobLabelStyle(const IColor& color);
    static IText CaptionStyle();
    // The label over a toggle's field: the knob labels' face and colour, smaller.
    static IText ToggleLabelStyle(const IColor& color);
    static IText VersionStyle(const IColor& color);
    // The help button's message when the manual cannot be opened, and the
    // chosen file's problems: the editor's warnings.
    static IText MessageStyle();

private:
    IKnobMultiControl* CreateKnobCommon(IEditorParams* plug, IGraphics* graphics, int bitmapId, const char* fileName,
                                        int frames, double gearing, int x, int y, int paramIdx, const char* label,
                                        int fieldBitmapId, const char* fieldFileName, int labelBaseY, int fieldY);

    IColor mLabelColor{255, 110, 110, 110};
    IColor mVersionColor{255, 110, 110, 110};
    std::vector<IControl*> mPictures;
    std::vector<IControl*> mKnobs;
    std::vector<IControl*> mTexts;
};
