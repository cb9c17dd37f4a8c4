/*
 * Runs a modal popup menu as a stack of override-redirect windows, one for each open menu level.
 * X11RunPopupMenu opens the root level and enters Run, which grabs the pointer and keyboard and
 * turns events into calls of Hover, Step, OpenSubmenu and Choose. These work on the hovered item
 * kept in each level, and Paint redraws a level from that state into its image and shows it.
 * OpenLevel must come before Run, because the grab needs the root level's window. The session's
 * destructor closes whatever levels are still open.
 */
#include "editor/x11/X11PopupMenu.h"

#include "editor/IGraphics.h"
#include "editor/IPopupMenu.h"
#include "editor/IText.h"
#include "editor/MenuLabels.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitText.h"
#include "editor/x11/X11Blitter.h"
#include "editor/x11/X11Keys.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cairo.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace
{
// The check mark and the submenu arrow are drawn at fixed offsets for this height (the arrow spans
// 5 to 15 around the middle, 10), so a change here means changing them in Paint too.
constexpr int kItemHeight = 20;
// 7 / 2 is 3, so the one-pixel line has three pixels above and three below.
constexpr int kSeparatorHeight = 7;
constexpr int kCheckWidth = 18;  // left margin, where the check mark goes
constexpr int kArrowWidth = 16;  // right margin, where the submenu arrow goes
constexpr int kTitleIndent = 10;

// One open menu with its window and drawing buffers. The menu belongs to the caller's menu tree,
// not to the level.
struct Level
{
    IPopupMenu* menu = nullptr;
    Window window = 0;
    int x = 0, y = 0, w = 0, h = 0;  // root coordinates
    // -1 when no item is pointed at. It may also rest on a separator or a disabled item, so users
    // test Selectable as well.
    int hover = -1;
    // Holds one entry more than there are items: the last is the bottom of the last item, so
    // tops[i + 1] is valid for every item.
    std::vector<int> tops;  // each item's top, window coordinates
    std::unique_ptr<KitMemBitmap> image;
    std::unique_ptr<X11Blitter> blitter;
};

// An item that opens a submenu counts as selectable: it can be highlighted and opened, and Choose
// rejects it separately.
bool Selectable(const IPopupMenuItem& item)
{
    return !(item.mFlags & (IPopupMenuItem::kSeparator | IPopupMenuItem::kDisabled));
}

// mLevels runs from the root menu at the front to the deepest submenu at the back. The root level
// stays open throughout Run, which lets the methods use front() and back() without checking for an
// empty stack.
class MenuSession
{
public:
    // FontFor may give null; the menu then still opens, with label widths taken as 0 and no labels
    // drawn.
    MenuSession(Display* display, IGraphics& graphics) : mDisplay(display), mGraphics(graphics)
    {
        mStyle = IText("Sans", 13, IText::kStyleNormal, IColor(255, 0, 0, 0), IText::kAlignNear);
        mFont = mGraphics.FontFor(mStyle);
    }
    ~MenuSession()
    {
        while (!mLevels.empty())
            CloseLevel();
    }

    // Lays out the menu, then creates, maps and paints its window near the root position (x, y).
    // Two items, a separator and a third item give tops 2, 22, 42 and 49, an end entry of 69 and a
    // height of 71.
    void OpenLevel(IPopupMenu* menu, int x, int y)
    {
        auto level = std::make_unique<Level>();
        level->menu = menu;
        int width = 60, top = 2;
        for (int i = 0; i < menu->ItemCount(); ++i)
        {
            const IPopupMenuItem& item = menu->ItemAt(i);
            level->tops.push_back(top);
            top += (item.mFlags & IPopupMenuItem::kSeparator) ? kSeparatorHeight : kItemHeight;
            // Each row reserves the check, arrow and title space whether it uses them or not, so
            // labels line up: a label of 100 pixels asks for 144.
            width = std::max(width, TextWidth(MenuItemLabel(*menu, i)) + kCheckWidth + kArrowWidth + kTitleIndent);
        }
        level->tops.push_back(top);
        level->w = width;
        level->h = top + 2;
        const Screen* screen = DefaultScreenOfDisplay(mDisplay);
        // Moves the menu back onto the screen: at x 1800 on a 1920-pixel screen, a menu 200 wide
        // opens at 1720. The outer max wins for a menu larger than the screen, which keeps its top
        // left corner visible.
        level->x = std::max(0, std::min(x, WidthOfScreen(screen) - level->w));
        level->y = std::max(0, std::min(y, HeightOfScreen(screen) - level->h));
        XSetWindowAttributes a{};
        // Keeps the window manager from placing or decorating the window. It gives the window no
        // keyboard focus either, which is why Run grabs the keyboard.
        a.override_redirect = True;
        a.save_under = True;
        // Pointer and key events are not selected here; they arrive through the grabs in Run.
        a.event_mask = ExposureMask;
        level->window = XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), level->x, level->y,
                                      static_cast<unsigned>(level->w), static_cast<unsigned>(level->h), 1,
                                      CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWSaveUnder | CWEventMask, &a);
        XMapRaised(mDisplay, level->window);
        level->image = KitMemBitmap::Create(level->w, level->h);
        // The window copies depth and visual from the default root window, so the screen's
        // defaults given here match it.
        level->blitter =
            std::make_unique<X11Blitter>(mDisplay, level->window, DefaultVisual(mDisplay, DefaultScreen(mDisplay)),
                                         DefaultDepth(mDisplay, DefaultScreen(mDisplay)), level->w, level->h, 1);
        // The vector holds pointers, so a Level reference, such as the one in OpenSubmenu, stays
        // valid when the vector grows.
        mLevels.push_back(std::move(level));
        // The window may not be viewable yet; the Expose event handled in Run paints it again.
        Paint(*mLevels.back());
    }

    void CloseLevel()
    {
        XDestroyWindow(mDisplay, mLevels.back()->window);
        mLevels.pop_back();
    }

    // Draws in two passes: cairo fills the background, highlight and marks, then the font writes
    // the labels over them. The finished image is shown whole.
    void Paint(Level& level)
    {
        if (!level.image)
            return;
        KitMemBitmap& image = *level.image;
        cairo_t* cr = cairo_create(image.Surface());
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_paint(cr);
        for (int i = 0; i < level.menu->ItemCount(); ++i)
        {
            const IPopupMenuItem& item = level.menu->ItemAt(i);
            const int t = level.tops[static_cast<size_t>(i)], b = level.tops[static_cast<size_t>(i) + 1];
            if (item.mFlags & IPopupMenuItem::kSeparator)
            {
                cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
                const int lineY = t + kSeparatorHeight / 2;
                cairo_rectangle(cr, 4, lineY, level.w - 8, 1);
                cairo_fill(cr);
                continue;
            }
            const bool hot = i == level.hover && Selectable(item);
            if (hot)
            {
                cairo_set_source_rgb(cr, 0.2, 0.45, 0.8);
                cairo_rectangle(cr, 0, t, level.w, b - t);
                cairo_fill(cr);
            }
            // Grey for disabled, white on the highlight, black otherwise. The labels repeat this
            // choice on a scale of 0 to 255 below, so the two must change together.
            const double ink = (item.mFlags & IPopupMenuItem::kDisabled) ? 0.6 : hot ? 1.0 : 0.0;
            cairo_set_source_rgb(cr, ink, ink, ink);
            if (item.mFlags & IPopupMenuItem::kChecked)
            {
                cairo_set_line_width(cr, 2);
                cairo_move_to(cr, 4, t + 10);
                cairo_line_to(cr, 8, t + 14);
                cairo_line_to(cr, 14, t + 5);
                cairo_stroke(cr);
            }
            if (item.mSubmenu)
            {
                cairo_move_to(cr, level.w - 12, t + 5);
                cairo_line_to(cr, level.w - 6, t + 10);
                cairo_line_to(cr, level.w - 12, t + 15);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        // Cairo must finish its pending drawing before the font writes to the same pixels.
        cairo_surface_flush(image.Surface());
        if (mFont)
        {
            // Held over the whole loop, so the colour set for an item still applies when its label
            // is drawn.
            std::lock_guard<std::recursive_mutex> lock(mFont->Mutex());
            for (int i = 0; i < level.menu->ItemCount(); ++i)
            {
                const IPopupMenuItem& item = level.menu->ItemAt(i);
                if (item.mFlags & IPopupMenuItem::kSeparator)
                    continue;
                const int ink = (item.mFlags & IPopupMenuItem::kDisabled) ? 150
                                : (i == level.hover && Selectable(item))  ? 255
                                                                          : 0;
                mFont->SetTextColor(255, ink, ink, ink);
                const int t = level.tops[static_cast<size_t>(i)];
                const int l = kCheckWidth + ((item.mFlags & IPopupMenuItem::kTitle) ? kTitleIndent : 0);
                // Centres the line in the row: a line height of 16 starts 2 pixels below the
                // item's top.
                const int top = t + (kItemHeight - mFont->LineHeight()) / 2;
                mFont->DrawText(&image, MenuItemLabel(*level.menu, i).c_str(),
                                KitRect{l, top, level.w - kArrowWidth, top + mFont->LineHeight()}, kKitTextLeft);
            }
            image.MarkDirty();
        }
        level.blitter->Show(image.Pixels(), image.RowSpan(), 0, 0, level.w, level.h);
    }

    // The level and item at a root position; item -1 on a level's margin, level -1 outside every level.
    std::pair<int, int> At(int rx, int ry) const
    {
        // Searches from the deepest level, because a submenu moved back onto the screen can cover
        // its parent and lies on top of it.
        for (int l = static_cast<int>(mLevels.size()) - 1; l >= 0; --l)
        {
            const Level& level = *mLevels[static_cast<size_t>(l)];
            if (rx < level.x || rx >= level.x + level.w || ry < level.y || ry >= level.y + level.h)
                continue;
            const int wy = ry - level.y;
            for (int i = 0; i < level.menu->ItemCount(); ++i)
                if (wy >= level.tops[static_cast<size_t>(i)] && wy < level.tops[static_cast<size_t>(i) + 1])
                    return {l, i};
            return {l, -1};
        }
        return {-1, -1};
    }

    // Makes l the deepest open level and i its hovered item; l must be an open level. With three
    // levels open, pointing at level 0 closes two. An i of -1 clears the highlight, and an
    // unchanged item is not repainted.
    void Hover(int l, int i)
    {
        while (static_cast<int>(mLevels.size()) > l + 1)
            CloseLevel();
        Level& level = *mLevels[static_cast<size_t>(l)];
        if (level.hover != i)
        {
            level.hover = i;
            Paint(level);
        }
    }

    // Works on the deepest level, so after pointer motion Hover has to run first to make the
    // pointed level the deepest. The submenu opens at the right edge, level with its item, before
    // OpenLevel fits it to the screen.
    void OpenSubmenu()
    {
        Level& level = *mLevels.back();
        if (level.hover < 0)
            return;
        IPopupMenuItem& item = level.menu->ItemAt(level.hover);
        if (item.mSubmenu && Selectable(item))
            OpenLevel(item.mSubmenu.get(), level.x + level.w, level.y + level.tops[static_cast<size_t>(level.hover)]);
    }

    void Step(int direction)
    {
        Level& level = *mLevels.back();
        const int n = level.menu->ItemCount();
        // Tries each item once, wrapping around and ending at the starting one; if none is
        // selectable, the hover stays as it was.
        for (int k = 1; k <= n; ++k)
        {
            // With nothing hovered, Down starts at item 0 and Up at the last one. Adding n * 2
            // keeps the left operand of % from going negative: with 5 items, Up from 0 gives (0 -
            // 1 + 10) % 5 = 4.
            const int i = ((level.hover < 0 ? (direction > 0 ? -1 : 0) : level.hover) + direction * k + n * 2) % n;
            if (Selectable(level.menu->ItemAt(i)))
            {
                level.hover = i;
                Paint(level);
                return;
            }
        }
    }

    // Chooses the hovered item of level l; false when it cannot be chosen (submenu holder, disabled).
    bool Choose(int l)
    {
        Level& level = *mLevels[static_cast<size_t>(l)];
        if (level.hover < 0)
            return false;
        IPopupMenuItem& item = level.menu->ItemAt(level.hover);
        if (!Selectable(item) || item.mSubmenu)
            return false;
        // The index is stored in the menu that holds the item, which may be a submenu; mChosen
        // tells the caller which menu to read.
        level.menu->mChosenItemIndex = level.hover;
        mChosen = level.menu;
        return true;
    }

    IPopupMenu* Run(const std::function<void()>& tick)
    {
        // The root window outlives the submenu windows, so closing a submenu does not end the
        // grabs. Left never closes the last level for the same reason.
        Window grab = mLevels.front()->window;
        // A grab fails while another client still holds one (a menu that has
        // just closed, a drag in the host): try again for up to two seconds,
        // or the menu would wait for keys and clicks that go elsewhere.
        bool pointer = false, keyboard = false;
        for (int attempt = 0; attempt < 200 && !(pointer && keyboard); ++attempt)
        {
            if (attempt > 0)
                usleep(10000);
            // A grab once obtained is not requested again while the other is still being tried.
            pointer = pointer ||
                      XGrabPointer(mDisplay, grab, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                   GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
            keyboard = keyboard ||
                       XGrabKeyboard(mDisplay, grab, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        }
        XFlush(mDisplay);
        bool pressed = false, done = false;
        while (!done)
        {
            // Xlib may already have read events into its own queue, where poll on the socket would
            // not see them, so the queue is asked first.
            if (!XPending(mDisplay))
            {
                pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
                // Covers both the 40 ms timeout and a failed or interrupted wait.
                if (poll(&fd, 1, 40) <= 0)
                {
                    if (tick)
                        tick();
                    continue;
                }
                // The connection is gone, so the menu ends with nothing chosen.
                if (fd.revents & (POLLERR | POLLHUP))
                    break;
                // Readable data need not hold a complete event, and XNextEvent would block without
                // one, keeping tick from running.
                if (!XPending(mDisplay))
                    continue;
            }
            XEvent e;
            XNextEvent(mDisplay, &e);
            switch (e.type)
            {
            case Expose:
                // A count above 0 means more Expose events follow; one full repaint after the last
                // is enough.
                for (auto& level : mLevels)
                    if (level->window == e.xexpose.window && e.xexpose.count == 0)
                        Paint(*level);
                break;
            case MotionNotify:
            {
                // Root coordinates give the same result whichever window the grab reports the
                // event for.
                const auto [l, i] = At(e.xmotion.x_root, e.xmotion.y_root);
                if (l >= 0)
                {
                    Hover(l, i);
                    OpenSubmenu();
                }
                break;
            }
            case ButtonPress:
            {
                const auto [l, i] = At(e.xbutton.x_root, e.xbutton.y_root);
                if (l < 0)
                    done = true;
                pressed = true;
                break;
            }
            case ButtonRelease:
            {
                // The release of the click that opened the menu chooses nothing.
                const auto [l, i] = At(e.xbutton.x_root, e.xbutton.y_root);
                if (pressed && l >= 0 && i >= 0)
                {
                    // Sets the hover that Choose reads, even if no motion event came before the
                    // release. A disabled item or a submenu holder leaves the menu open.
                    Hover(l, i);
                    done = Choose(l);
                }
                break;
            }
            case KeyPress:
            {
                // Index 0 is the key's unshifted symbol, so Shift makes no difference here.
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                const X11Key key = X11KeyFor(sym);
                if (key.name == IKeyName::kDown)
                    Step(1);
                else if (key.name == IKeyName::kUp)
                    Step(-1);
                else if (key.name == IKeyName::kRight)
                    OpenSubmenu();
                else if (key.name == IKeyName::kLeft && mLevels.size() > 1)
                    CloseLevel();
                else if (key.character == 27)
                    done = true;
                else if (key.character == 13 || key.name == IKeyName::kSpace)
                {
                    // On a submenu holder Choose refuses and the submenu opens instead; on a
                    // disabled item neither happens.
                    done = Choose(static_cast<int>(mLevels.size()) - 1);
                    if (!done)
                        OpenSubmenu();
                }
                break;
            }
            default: break;
            }
        }
        XUngrabKeyboard(mDisplay, CurrentTime);
        XUngrabPointer(mDisplay, CurrentTime);
        return mChosen;
    }

private:
    // Measures without a target bitmap. It takes the font's mutex itself, since OpenLevel does not
    // hold it.
    int TextWidth(const std::string& text)
    {
        if (!mFont || text.empty())
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mFont->Mutex());
        const KitRect r = mFont->DrawText(nullptr, text.c_str(), KitRect{}, kKitTextMeasure);
        return r.R - r.L;
    }

    Display* mDisplay;
    IGraphics& mGraphics;
    IText mStyle;
    KitCachedFont* mFont = nullptr;
    std::vector<std::unique_ptr<Level>> mLevels;
    // Stays null until Choose succeeds, so the other ways out of Run return null.
    IPopupMenu* mChosen = nullptr;
};
}  // namespace

IPopupMenu* X11RunPopupMenu(Display* display, Window over, int x, int y, IPopupMenu& menu, IGraphics& graphics,
                            const std::function<void()>& tick)
{
    if (!display || menu.ItemCount() == 0)
        return nullptr;
    int rx = 0, ry = 0;
    Window child = 0;
    // The caller's point is relative to its window, while levels are placed and hit-tested in root
    // coordinates.
    XTranslateCoordinates(display, over, DefaultRootWindow(display), x, y, &rx, &ry, &child);
    MenuSession session(display, graphics);
    session.OpenLevel(&menu, rx, ry);
    IPopupMenu* chosen = session.Run(tick);
    // The session closes its windows on return; the result points into the caller's menus, so it
    // stays valid.
    return chosen;
}
