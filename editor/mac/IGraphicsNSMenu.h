#pragma once

#import "editor/mac/CocoaCompat.h"

class IPopupMenu;

// Records the item chosen from a popup menu. Main thread.
@interface IGraphicsMenuRcvr_vCirrane_aax : NSView
{
    NSMenuItem* nsMenuItem;  // not retained: the menu outlives the choice
}
- (void) OnMenuSelection: (id)sender;
- (NSMenuItem*) MenuItem;
@end

// A Cocoa menu built from an IPopupMenu (not owned), its items sending their
// choice to the receiver.
@interface IGraphicsNSMenu_vCirrane_aax : NSMenu
{
    IPopupMenu* mIPopupMenu;
}
- (id) initWithIPopupMenuAndReciever: (IPopupMenu*)menu : (IGraphicsMenuRcvr_vCirrane_aax*)receiver;
- (IPopupMenu*) AssociatedIPopupMenu;
@end
