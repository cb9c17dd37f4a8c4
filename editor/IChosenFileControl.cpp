/*
 * Keeps one status line in step with the face's file choice and lets a click change that choice.
 * The redraw timer drives it through NeedsRedraw: a finished dialog's outcome is handed on first,
 * then Refresh rebuilds the line if its inputs differ. Measuring needs a graphics object, so
 * Refresh only clears mFitted, and Draw or HitTest calls Fit before using the rectangles. A click
 * opens a menu and perhaps a dialog, whose result is picked up on a later timer call and not in
 * the click.
 */
#include "editor/IChosenFileControl.h"

#include "editor/FileChooser.h"
#include "editor/IGraphics.h"
#include "editor/IHelpButtonControl.h"
#include "editor/IPopupMenu.h"
#include "editor/MillisecondClock.h"
#include "editor/draw/KitBitmap.h"
#include "framework/IEditorParams.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace
{
constexpr char kEllipsis[] = "\xe2\x80\xa6";

// One line: control characters (from file names) become '?'.
std::string OneLine(std::string text)
{
    // Through unsigned char, because with a signed char the bytes of UTF-8 text from 0x80 up would
    // be negative, pass the test and turn into '?'.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string BaseName(const std::string& path)
{
    // A path ending in a separator has an empty filename, so the whole path is shown in that case.
    const std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// The folder a dialog starts in: the one holding the chosen file or folder,
// when it is still there; empty for the dialog's own choice.
std::string StartFolder(const std::string& chosen)
{
    if (chosen.empty())
        return {};
    const std::filesystem::path parent = std::filesystem::path(chosen).parent_path();
    std::error_code error;
    // With the error_code overload a folder that can't be examined counts as missing instead of
    // throwing.
    return std::filesystem::is_directory(parent, error) ? parent.string() : std::string();
}

// An empty text or a missing font leaves extent as it was, giving a width of 0.
int TextWidth(IGraphics& graphics, IText& style, const std::string& text)
{
    IRECT extent(0, 0, 0, 0);
    graphics.RenderText(style, text.c_str(), extent, true);
    return extent.W();
}

// text, or its longest start (cut between characters) followed by an
// ellipsis, that fits in maxWidth pixels.
std::string Ellipsised(IGraphics& graphics, IText& style, const std::string& text, int maxWidth)
{
    if (TextWidth(graphics, style, text) <= maxWidth)
        return text;
    // Byte offsets at which a character starts. UTF-8 continuation bytes (10xxxxxx) are skipped,
    // so a two-byte letter is not split.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            cuts.push_back(i);
    std::string best = kEllipsis;
    size_t low = 0, high = cuts.size();  // the answer's count of cuts lies in [low, high]
    while (low < high)
    {
        // Rounded up, so that low = mid makes progress and cuts[mid - 1] is a valid index. With 5
        // cuts the first try is 3; if it fits the next is 4, otherwise high becomes 2 and the next
        // is 1.
        const size_t mid = (low + high + 1) / 2;
        std::string candidate = text.substr(0, cuts[mid - 1]) + kEllipsis;
        if (TextWidth(graphics, style, candidate) <= maxWidth)
        {
            low = mid;
            best = std::move(candidate);
        }
        else
        {
            high = mid - 1;
        }
    }
    return best;
}
}  // namespace

// The box is made at the band's full size, and Draw copies just the part a warning needs.
// mBoxStrip borrows mBox's pointer, so the two must live and change together.
IChosenFileControl::IChosenFileControl(IEditorParams* plug, const IRECT& rect, const IText& style,
                                       const IText& warningStyle)
    : IControl(plug, rect, -1, IChannelBlend(IChannelBlend::kBlendAlpha, 1.0f)),
      mWarningStyle(warningStyle),
      mBox(MakeWarningBox(rect.W(), rect.H()))
{
    mText = style;
    if (mBox)
    {
        mBoxStrip.mBitmap = mBox.get();
        mBoxStrip.W = mBox->Width();
        mBoxStrip.H = mBox->Height();
    }
}

// The chooser goes first: its destructor closes a dialog still open and
// joins its thread, which touches nothing of this control.
IChosenFileControl::~IChosenFileControl() = default;

bool IChosenFileControl::ChooserOpen() const
{
    return mChooser && mChooser->IsOpen();
}

bool IChosenFileControl::NoChooserVisible() const
{
    // The clock is read only while the message is up, as the help message does.
    if (!mNoChooser)
        return false;
    const uint64_t now = MillisecondClock();
    // The first test keeps the unsigned subtraction from wrapping should now be the earlier time.
    // A message set at 1000 ms shows up to 5999 and is gone at 6000.
    return now >= mNoChooserAtMs && now - mNoChooserAtMs < kNoChooserShownMs;
}

void IChosenFileControl::TakeChooserOutcome()
{
    if (!ChooserOpen())
        return;
    const std::optional<FileChooserOutcome> outcome = mChooser->TakeOutcome();
    if (!outcome)
        return;
    if (outcome->kind == FileChooserOutcome::Kind::kChosen && mPlug)
    {
        mPlug->ChooseFile(outcome->path);
    }
    else if (outcome->kind == FileChooserOutcome::Kind::kNoChooser)
    {
        mNoChooser = true;
        mNoChooserAtMs = MillisecondClock();
    }
}

bool IChosenFileControl::Refresh()
{
    const bool takes = mPlug && mPlug->TakesFiles();
    const FileChoice choice = takes ? mPlug->ChosenFile() : FileChoice();
    // Expired before the comparison below, so that the message running out counts as a change and
    // the name comes back.
    if (mNoChooser && !NoChooserVisible())
        mNoChooser = false;
    const bool noChooser = takes && mNoChooser;
    if (mComposed && takes == mShownTakes && choice.serial == mShownSerial && choice.loading == mShownLoading &&
        noChooser == mShownNoChooser)
        return false;
    mComposed = true;
    mShownTakes = takes;
    mShownSerial = choice.serial;
    mShownLoading = choice.loading;
    mShownNoChooser = noChooser;

    std::string line;
    bool warning = false;
    if (!takes)
    {
    }
    else if (noChooser)
    {
        line = kNoFileChooserMessage;
        warning = true;
    }
    else if (choice.loading)
    {
        line = std::string("HRTF: loading") + kEllipsis;
    }
    else if (!choice.message.empty())
    {
        line = OneLine(choice.message);
        warning = true;
    }
    else
    {
        const std::string name = !choice.name.empty()   ? ShownName(choice)
                                 : !choice.path.empty() ? BaseName(choice.path)
                                                        : std::string("not known");
        line = "HRTF: " + OneLine(name);
    }
    // A new serial can still give the same text; then the fitted rectangles stay valid and no
    // redraw is asked for.
    if (line == mLine && warning == mWarning)
        return false;
    mLine = std::move(line);
    mWarning = warning;
    mFitted = false;
    mChanged = true;
    return true;
}

void IChosenFileControl::Fit(IGraphics& graphics)
{
    mFitted = true;
    mDrawnText.clear();
    mHitRect = IRECT();
    if (mLine.empty())
        return;
    IText& style = mWarning ? mWarningStyle : mText;
    const int padX = mWarning ? kPaddingX : 0;
    const int padY = mWarning ? kPaddingY : 0;
    mDrawnText = Ellipsised(graphics, style, mLine, mRect.W() - 2 * padX);
    // Centred across the band, and in its height.
    IRECT extent(mRect.L, 0, mRect.R, 0);
    // With a centred style, a band from 0 to 300 and text 100 wide, extent becomes 100 to 200 and
    // a warning's box 92 to 208.
    graphics.RenderText(style, mDrawnText.c_str(), extent, true);
    const int top = mRect.T + (mRect.H() - extent.H()) / 2;
    mTextRect = IRECT(mRect.L, top, mRect.R, top + extent.H());
    mBoxRect = IRECT(std::max(extent.L - padX, mRect.L), std::max(top - padY, mRect.T),
                     std::min(extent.R + padX, mRect.R), std::min(top + extent.H() + padY, mRect.B));
    mHitRect = IRECT(mBoxRect.L, mRect.T, mBoxRect.R, mRect.B);
}

bool IChosenFileControl::NeedsRedraw()
{
    TakeChooserOutcome();
    Refresh();
    return mChanged || IControl::NeedsRedraw();
}

bool IChosenFileControl::Draw(IGraphics& graphics)
{
    // A picture of the whole editor draws without asking NeedsRedraw first.
    const bool changed = Refresh();
    const IRECT& clip = graphics.ClipRect();
    const bool whole = clip.L <= mRect.L && clip.T <= mRect.T && clip.R >= mRect.R && clip.B >= mRect.B;
    // A change found here, drawn where the band was only partly redrawn, is drawn again whole.
    mChanged = changed && !whole;
    if (mLine.empty())
        return true;
    if (!mFitted)
        Fit(graphics);
    IRECT text = mTextRect;
    if (!mWarning)
        return graphics.RenderText(mText, mDrawnText.c_str(), text, false);
    graphics.DrawBitmapRegion(mBoxStrip, mBoxRect, 0, 0, &mBlend);
    return graphics.RenderText(mWarningStyle, mDrawnText.c_str(), text, false);
}

bool IChosenFileControl::HitTest(int x, int y)
{
    // The click is tested against the current line, not the last one drawn. mChanged stays set, so
    // the next NeedsRedraw still reports a change found here.
    Refresh();
    if (!mFitted && Graphics())
        Fit(*Graphics());
    return mShownTakes && mHitRect.Contains(x, y);
}

void IChosenFileControl::OnMouseDown(int, int, const IMouseKeys&)
{
    // One dialog at a time; a click while one is open changes nothing.
    if (!mPlug || !Graphics() || !mShownTakes || ChooserOpen())
        return;
    const FileChoice choice = mPlug->ChosenFile();
    IPopupMenu menu;
    // The items must follow the order of MenuItem, as the chosen index is switched on below.
    menu.AddItem(std::string("Choose a SOFA file") + kEllipsis);
    menu.AddItem(std::string("Choose a data folder") + kEllipsis);
    menu.AddItem("Use the shipped set", choice.path.empty() ? IPopupMenuItem::kChecked : 0);
    IPopupMenu* chosen = Graphics()->OpenPopupMenu(menu, mHitRect);
    if (!chosen)
        return;
    switch (chosen->mChosenItemIndex)
    {
    case kChooseSofaFile:
    case kChooseDataFolder:
    {
        if (!mChooser)
            mChooser = std::make_unique<FileChooser>();
        const bool folder = chosen->mChosenItemIndex == kChooseDataFolder;
        if (mChooser->Open(folder ? FileChooser::Target::kDataFolder : FileChooser::Target::kSofaFile,
                           folder ? "Choose an HRTF data folder" : "Choose an HRTF file (SOFA)",
                           StartFolder(choice.path)))
            mNoChooser = false;
        break;
    }
    case kUseShippedSet:
        // An empty path asks for the shipped set; it is sent only when a file or folder is in use.
        if (!choice.path.empty())
            mPlug->ChooseFile(std::string());
        break;
    default: break;
    }
}

bool IChosenFileControl::OnMouseDblClick(int x, int y, const IMouseKeys& keys)
{
    // Replaces the base's reset to the default value: the second press acts as a plain press, and
    // is ignored while a dialog from the first is open.
    OnMouseDown(x, y, keys);
    return false;
}
