/*
 * Places the editor's controls at fixed pixel positions and turns its back buffer into PNG data.
 * The layout gathers the controls in a helper, where creation order matters for overlap, and ends
 * by attaching them to the graphics. Both snapshot functions redraw first and then read the back
 * buffer, one ending in a file and the other in bytes.
 */
#include "editor/CirraneEditor.h"

#include "CirraneVersion.h"

#include "description/CirraneDescription.h"
#include "editor/GUIHelper9.h"
#include "editor/IGraphics.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"

void LayOutCirraneEditor(IEditorParams& plug, IGraphics& graphics)
{
    IEditorParams* p = &plug;
    IGraphics* g = &graphics;
    GUIHelper9 helper;
    graphics.AttachBackground(100, "resources/img/background.png", 454, 448);
    // Filled in by the next call; both head knobs take its height, so this picture has to be
    // created before them.
    IStripBitmap zone;
    helper.CreatePicture(p, g, 4, 4, 113, "resources/img/head-zone.png", &zone);
    helper.CreateHeadKnob(p, g, 105, "resources/img/knob-azimuth.png", 180, 0.5, 66, 4, CirraneParam::kAzimuth,
                          "AZIMUTH", 104, "resources/img/textfield.png", zone.H);
    // Comes after its knob so that it lies on top, and shares its centre: 66 + 150 / 2 = 110 + 62
    // / 2 = 141 across.
    helper.CreatePicture(p, g, 110, 30, 111, "resources/img/head-azimuth.png");
    helper.CreateHeadKnob(p, g, 106, "resources/img/knob-elevation.png", 90, 0.5, 225, 4, CirraneParam::kElevation,
                          "ELEVATION", 104, "resources/img/textfield.png", zone.H);
    helper.CreatePicture(p, g, 264, 34, 112, "resources/img/head-elevation.png");
    // Width and Gain mirror each other: 110 pixels left of one, and 454 - 272 - 72 = 110 right of
    // the other.
    helper.CreateKnob(p, g, 107, "resources/img/blue-knob.png", 180, 1.0, 110, 290, CirraneParam::kSourceWidth, "WIDTH",
                      104, "resources/img/textfield.png");
    helper.CreateKnob(p, g, 108, "resources/img/blue-knob.png", 180, 1.0, 272, 290, CirraneParam::kGain, "GAIN", 104,
                      "resources/img/textfield.png");
    helper.CreateVersionText(p, g, kCirraneVersionText);
    helper.CreateLogoAnimation(p, g, 103, "resources/img/logo-anim.png");
    helper.CreatePluginName(p, g, 102, "resources/img/plugname.png");
    helper.CreateChosenFileLine(p, g);
    // Left of the Width knob and right of the Gain knob, centred on them in height.
    helper.CreateToggle(p, g, 15, 312, CirraneParam::kQuality, "QUALITY", 104, "resources/img/textfield.png");
    helper.CreateToggle(p, g, 359, 312, CirraneParam::kDiffuseEq, "DIFFUSE EQ", 104, "resources/img/textfield.png");
    helper.CreateHelpButton(p, g, 116, "resources/img/help-button.png", "manual/OV-Cirrane_manual-EN.pdf");
    helper.AttachAll(g);
}

bool WriteBackBufferPng(const IGraphics& graphics, const std::string& path)
{
    const KitSysBitmap* back = graphics.BackBuffer();
    return back && KitWritePng(*back, path);
}

bool SnapshotEditorPng(IGraphics& graphics, const std::string& path)
{
    // Covers the whole editor, so the picture doesn't depend on which controls were drawn last.
    graphics.Redraw(IRECT(0, 0, graphics.Width(), graphics.Height()));
    return WriteBackBufferPng(graphics, path);
}

bool SnapshotEditorPngBytes(IGraphics& graphics, std::vector<uint8_t>& png)
{
    graphics.Redraw(IRECT(0, 0, graphics.Width(), graphics.Height()));
    const KitSysBitmap* back = graphics.BackBuffer();
    // Without a back buffer, png keeps what the caller passed in.
    return back && KitEncodePng(*back, png);
}
