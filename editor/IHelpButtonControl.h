#pragma once

#include "editor/IBitmapControl.h"
#include "editor/IStripBitmap.h"
#include "editor/ITextControl.h"

#include <cstdint>
#include <memory>
#include <string>

class KitMemBitmap;

// The dark box the editor shows a warning on: near-black at 85 % cover, so
// light text reads over any artwork. Null when the size is not positive.
std::unique_ptr<KitMemBitmap> MakeWarningBox(int width, int height);

// What the help button shows when no program could be started to open the manual.
#if defined(__APPLE__)
inline constexpr char kNoManualOpenerMessage[] = "Cannot open the manual: no program to open PDF files";
#else
inline constexpr char kNoManualOpenerMessage[] = "Cannot open the manual: no program to open PDF files (xdg-open)";
#endif

// A line of text on a dark box, drawn over the editor for a few seconds by the
// editor's clock (MillisecondClock), then gone; hidden until shown. It takes
// no mouse input. Editor thread.
class IHelpMessageControl : public ITextControl
{
public:
    static constexpr uint64_t kShownMs = 5000;
    static constexpr int kPaddingX = 8;  // pixels between the box's sides and the text
    static constexpr int kPaddingY = 4;

    // rect is the box; the text is centred in it, kPaddingY below its top.
    IHelpMessageControl(IEditorParams* plug, const IRECT& rect, const IText& style, const std::string& text);
    ~IHelpMessageControl() override;

    // Shows the message from now on for kShownMs.
    void Show();
    // Whether the message is on at the clock's present time.
    bool Visible() const;

    bool Draw(IGraphics& graphics) override;
    // Also when the message comes or goes.
    bool NeedsRedraw() override;

private:
    std::unique_ptr<KitMemBitmap> mBox;  // translucent dark, the rectangle's size; owned here, not cached
    IStripBitmap mBoxStrip;
    uint64_t mShownAtMs = 0;
    bool mShowing = false;       // from Show until a Draw finds the time up
    bool mDrawnVisible = false;  // what the last Draw showed
};

// A picture that opens the user manual when pressed. When the window layer
// cannot start a program to open it, the message (owned by the editor, which
// outlives the button's use of it) is shown.
class IHelpButtonControl : public IBitmapControl
{
public:
    IHelpButtonControl(IEditorParams* plug, int x, int y, const IStripBitmap& strip, std::string manualPath,
                       const IChannelBlend& blend = IChannelBlend());

    void OnMouseDown(int x, int y, const IMouseKeys& keys) override;
    const std::string& ManualPath() const { return mManualPath; }
    void SetFailureMessage(IHelpMessageControl* message) { mFailureMessage = message; }
    IHelpMessageControl* FailureMessage() const { return mFailureMessage; }

private:
    std::string mManualPath;
    IHelpMessageControl* mFailureMessage = nullptr;
};
