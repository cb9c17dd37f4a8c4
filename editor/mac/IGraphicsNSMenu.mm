#import "editor/mac/IGraphicsNSMenu.h"

#include "editor/IPopupMenu.h"
#include "editor/MenuLabels.h"

#include <string>

@implementation IGraphicsMenuRcvr_vCirrane_aax

- (void) OnMenuSelection: (id)sender
{
    nsMenuItem = [sender isKindOfClass: [NSMenuItem class]] ? (NSMenuItem*)sender : nil;
}

- (NSMenuItem*) MenuItem
{
    return nsMenuItem;
}

@end

@implementation IGraphicsNSMenu_vCirrane_aax

- (id) initWithIPopupMenuAndReciever: (IPopupMenu*)menu : (IGraphicsMenuRcvr_vCirrane_aax*)receiver
{
    self = [super initWithTitle: @""];
    if (!self)
        return nil;
    mIPopupMenu = menu;
    [self setAutoenablesItems: NO];
    for (int i = 0; i < menu->ItemCount(); ++i)
    {
        const IPopupMenuItem& item = menu->ItemAt(i);
        if (item.mFlags & IPopupMenuItem::kSeparator)
        {
            [self addItem: [NSMenuItem separatorItem]];
            continue;
        }
        const std::string label = MenuItemLabel(menu->mPrefix, i, item.mText);
        NSString* title = [NSString stringWithUTF8String: label.c_str()];
        if (!title)
            title = @"";
        if (item.mSubmenu)
        {
            NSMenuItem* entry = [self addItemWithTitle: title action: 0 keyEquivalent: @""];
            IGraphicsNSMenu_vCirrane_aax* submenu =
                [[IGraphicsNSMenu_vCirrane_aax alloc] initWithIPopupMenuAndReciever: (item.mSubmenu.get()) : (receiver)];
            [entry setSubmenu: submenu];
            [submenu release];
            continue;
        }
        NSMenuItem* entry = [self addItemWithTitle: title action: @selector(OnMenuSelection:) keyEquivalent: @""];
        [entry setTarget: receiver];
        if (item.mFlags & IPopupMenuItem::kTitle)
            [entry setIndentationLevel: 1];
        if (item.mFlags & IPopupMenuItem::kChecked)
            [entry setState: NSControlStateValueOn];
        if (item.mFlags & IPopupMenuItem::kDisabled)
            [entry setEnabled: NO];
    }
    return self;
}

- (IPopupMenu*) AssociatedIPopupMenu
{
    return mIPopupMenu;
}

@end
