#pragma once

#import "editor/mac/CocoaCompat.h"

class IControl;
class IGraphicsMac;
class IParam;
class IPopupMenu;
struct IText;

// The editor's view inside the host's parent view. Main thread. Holds the
// redraw timer while attached; the timer keeps the view alive until
// killTimer, which CloseWindow or removeFromSuperview call exactly once.
@interface IGraphicsCocoa_vCirrane_aax : NSView <NSTextFieldDelegate>
{
  @public
    IGraphicsMac* mGraphics;  // not owned; nil once detached
    NSTimer* mTimer;          // retained while running
    NSTextField* mTextFieldView;
    IControl* mEdControl;
    const IParam* mEdParam;
    int mPrevX, mPrevY;  // last mouse position, editor coordinates
}
- (id) init;
- (id) initWithIGraphics: (IGraphicsMac*)graphics;
- (BOOL) isOpaque;
- (BOOL) acceptsFirstResponder;
- (BOOL) acceptsFirstMouse: (NSEvent*)event;
- (void) viewDidMoveToWindow;
- (void) drawRect: (NSRect)rect;
- (void) onTimer: (NSTimer*)timer;
- (void) getMouseXY: (NSEvent*)event x: (int*)x y: (int*)y;
- (BOOL) attachedMouse: (NSEvent*)event x: (int*)x y: (int*)y;
- (void) mouseDown: (NSEvent*)event;
- (void) mouseUp: (NSEvent*)event;
- (void) mouseDragged: (NSEvent*)event;
- (void) rightMouseDown: (NSEvent*)event;
- (void) rightMouseUp: (NSEvent*)event;
- (void) rightMouseDragged: (NSEvent*)event;
- (void) mouseMoved: (NSEvent*)event;
- (void) scrollWheel: (NSEvent*)event;
- (void) keyDown: (NSEvent*)event;
- (void) flagsChanged: (NSEvent*)event;
// control, parameter, style, initial text, rectangle in view coordinates.
- (void) createTextEntry: (IControl*)control : (const IParam*)param : (const IText*)style : (NSString*)text : (NSRect)rect;
- (void) controlTextDidEndEditing: (NSNotification*)notification;
// Closes the text field without applying its text.
- (void) endUserInput;
// Modal: returns when the menu closes, with the menu holding the chosen item or null.
- (IPopupMenu*) createIPopupMenu: (IPopupMenu*)menu : (NSRect)rect;
- (void) killTimer;
- (void) removeFromSuperview;
- (void) setFrameSize: (NSSize)size;
- (void) registerToolTip: (NSRect)rect;
- (NSString*) view: (NSView*)view stringForToolTip: (NSToolTipTag)tag point: (NSPoint)point userData: (void*)data;
@end
