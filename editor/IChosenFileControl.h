#pragma once

#include "editor/IControl.h"
#include "editor/IStripBitmap.h"

#include <cstdint>
#include <memory>
#include <string>

class FileChooser;
class KitMemBitmap;

// The line that names the measured set the plug-in plays, from the face's
// ChosenFile(): "HRTF: NAME" in the label style, "HRTF: loading…" while a file
// loads, and a problem (the choice's message, or that no file dialog can be
// shown) in the warning style, on the dark box of the help button's message.
// Centred in its rectangle and ellipsised to its width. A click on the line
// offers a menu: a SOFA file or a data folder, asked for in a FileChooser, or
// the shipped set back; the path goes to the face's ChooseFile. While the face
// takes no files it draws nothing and takes no click.
//
// Editor thread. NeedsRedraw, which the window layers' redraw timers call,
// takes the chooser's outcome and reads the face's choice; the line redraws
// only when the choice's serial, its loading state or the chooser's message
// changes.
class IChosenFileControl : public IControl
{
public:
    // The menu a click opens, in order.
    enum MenuItem
    {
        kChooseSofaFile,
        kChooseDataFolder,
        kUseShippedSet,
    };
    static constexpr uint64_t kNoChooserShownMs = 5000;  // how long "no file chooser" stands for the name
    static constexpr int kPaddingX = 8;                  // the warning box around its text, pixels
    static constexpr int kPaddingY = 4;

    // rect: the band the line may use; style: the name's, warningStyle: a problem's.
    IChosenFileControl(IEditorParams* plug, const IRECT& rect, const IText& style, const IText& warningStyle);
    ~IChosenFileControl() override;

    bool Draw(IGraphics& graphics) override;
    bool NeedsRedraw() override;
    bool HitTest(int x, int y) override;
    void OnMouseDown(int x, int y, const IMouseKeys& keys) override;
    bool OnMouseDblClick(int x, int y, const IMouseKeys& keys) override;

    // What the line shows, as composed (before ellipsising); empty while
    // nothing is shown.
    const std::string& Line() const { return mLine; }
    bool ShowsWarning() const { return mWarning; }
    // The text as drawn, and where the line takes clicks (empty: nowhere).
    const std::string& DrawnText() const { return mDrawnText; }
    const IRECT& HitRect() const { return mHitRect; }
    bool ChooserOpen() const;

private:
    // A dialog's outcome goes to the face (a path) or to the line (no chooser).
    void TakeChooserOutcome();
    // Reads the face and composes the line; true (and marked for drawing)
    // when the line changed.
    bool Refresh();
    bool NoChooserVisible() const;
    // The drawn text and the rectangles for the line, measured with graphics.
    void Fit(IGraphics& graphics);

    IText mWarningStyle;
    std::unique_ptr<FileChooser> mChooser;  // made at the first click
    std::unique_ptr<KitMemBitmap> mBox;     // the warning's box at its largest; owned here, not cached
    IStripBitmap mBoxStrip;

    // What the line was composed from.
    bool mShownTakes = false;
    unsigned mShownSerial = 0;
    bool mShownLoading = false;
    bool mShownNoChooser = false;
    bool mComposed = false;

    bool mNoChooser = false;  // from a "no chooser" outcome until a Draw finds its time up
    uint64_t mNoChooserAtMs = 0;

    std::string mLine;
    bool mWarning = false;
    bool mChanged = true;  // since the last Draw
    bool mFitted = false;  // mDrawnText and the rectangles match mLine
    std::string mDrawnText;
    IRECT mTextRect;
    IRECT mBoxRect;
    IRECT mHitRect;
};
