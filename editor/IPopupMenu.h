/*
 * Holds a menu's items in the order added, with the settings for showing them and the index of the
 * choice made.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

class IPopupMenu;

struct IPopupMenuItem
{
    enum Flags
    {
        kDisabled = 1,
        kTitle = 2,
        kChecked = 4,
        kSeparator = 8
    };

    std::string mText;
    std::unique_ptr<IPopupMenu> mSubmenu;
    int mFlags = 0;
};

// The value-entry menu of a parameter with display texts.
class IPopupMenu
{
public:
    int mPrefix = 0;  // 0 none; 1, 2 or 3 digits of item numbers
    // Negative means no choice; PromptValueEntry converts an index of 0 or more as the parameter's
    // plain value, so items must be added in value order.
    int mChosenItemIndex = -1;
    bool mMultiCheck = false;

    void AddItem(const std::string& text, int flags = 0)
    {
        IPopupMenuItem item;
        item.mText = text;
        item.mFlags = flags;
        // The item owns its submenu through a unique_ptr, so it can be moved but not copied.
        mItems.push_back(std::move(item));
    }
    int ItemCount() const { return static_cast<int>(mItems.size()); }
    const IPopupMenuItem& ItemAt(int i) const { return mItems[static_cast<size_t>(i)]; }
    IPopupMenuItem& ItemAt(int i) { return mItems[static_cast<size_t>(i)]; }

private:
    std::vector<IPopupMenuItem> mItems;
};
