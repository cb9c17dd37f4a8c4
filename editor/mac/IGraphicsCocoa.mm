#import "editor/mac/IGraphicsCocoa.h"

#import "editor/mac/CocoaFormatter.h"
#import "editor/mac/IGraphicsNSMenu.h"

#include "editor/EntryFilter.h"
#include "editor/IControl.h"
#include "editor/IPopupMenu.h"
#include "editor/IText.h"
#include "editor/mac/CocoaGeometry.h"
#include "editor/mac/CocoaKeys.h"
#include "editor/mac/CocoaPlatform.h"
#include "editor/mac/IGraphicsMac.h"
#include "framework/IParam.h"

#include <mutex>

namespace
{
NSRect ToNSRect(const CocoaViewRect& r)
{
    return NSMakeRect(r.x, r.y, r.w, r.h);
}

CocoaViewRect FromNSRect(NSRect r)
{
    CocoaViewRect v;
    v.x = r.origin.x;
    v.y = r.origin.y;
    v.w = r.size.width;
    v.h = r.size.height;
    return v;
}

NSColor* ToNSColor(const IColor& c)
{
    return [NSColor colorWithCalibratedRed: c.R / 255.0 green: c.G / 255.0 blue: c.B / 255.0 alpha: c.A / 255.0];
}
}  // namespace

@implementation IGraphicsCocoa_vCirrane_aax

- (id) init
{
    self = [super init];
    if (self)
    {
        mGraphics = 0;
        mTimer = nil;
        mPrevX = 0;
        mPrevY = 0;
    }
    return self;
}

- (id) initWithIGraphics: (IGraphicsMac*)graphics
{
    self = [super initWithFrame: NSMakeRect(0, 0, graphics->Width(), graphics->Height())];
    if (!self)
        return nil;
    mGraphics = graphics;
    mTimer = nil;
    mTextFieldView = nil;
    mEdControl = 0;
    mEdParam = 0;
    mPrevX = 0;
    mPrevY = 0;
    const double interval = 1.0 / graphics->FrameRate();
    mTimer = [[NSTimer timerWithTimeInterval: interval target: self selector: @selector(onTimer:) userInfo: nil
                                     repeats: YES] retain];
    // The common modes one by one: GNUstep never fires a timer added for
    // NSRunLoopCommonModes, and these three are what that means on macOS.
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    [loop addTimer: mTimer forMode: NSDefaultRunLoopMode];
    [loop addTimer: mTimer forMode: NSEventTrackingRunLoopMode];
    [loop addTimer: mTimer forMode: NSModalPanelRunLoopMode];
    return self;
}

- (BOOL) isOpaque
{
    return mGraphics ? YES : NO;
}

- (BOOL) acceptsFirstResponder
{
    return YES;
}

- (BOOL) acceptsFirstMouse: (NSEvent*)event
{
    (void)event;
    return YES;
}

- (void) viewDidMoveToWindow
{
    NSWindow* window = [self window];
    if (window)
    {
        [window makeFirstResponder: self];
        [window setAcceptsMouseMovedEvents: YES];
    }
}

- (void) drawRect: (NSRect)rect
{
    if (mGraphics)
        mGraphics->Redraw(ViewRectToEditor(FromNSRect(rect), mGraphics->Height()));
}

- (void) onTimer: (NSTimer*)timer
{
    if (timer != mTimer || !mGraphics)
        return;
    IRECT area;
    if (mGraphics->CollectDirtyArea(area))
        [self setNeedsDisplayInRect: ToNSRect(EditorRectToView(area, mGraphics->Height()))];
}

- (void) getMouseXY: (NSEvent*)event x: (int*)x y: (int*)y
{
    const NSPoint p = [self convertPoint: [event locationInWindow] fromView: nil];
    const CocoaEditorPoint e = ViewPointToEditor(p.x, p.y, mGraphics ? mGraphics->Height() : 0);
    *x = mPrevX = e.x;
    *y = mPrevY = e.y;
}

// The event's position for the core (also kept as the last mouse position);
// NO while the view is detached.
- (BOOL) attachedMouse: (NSEvent*)event x: (int*)x y: (int*)y
{
    if (!mGraphics)
        return NO;
    [self getMouseXY: event x: x y: y];
    return YES;
}

- (void) mouseDown: (NSEvent*)event
{
    int x, y;
    if (![self attachedMouse: event x: &x y: &y])
        return;
    const IMouseKeys keys = CocoaMouseKeys([event modifierFlags], false);
    if ([event clickCount] < 2)
        mGraphics->OnMouseDown(x, y, keys);
    else
        mGraphics->OnMouseDblClick(x, y, keys);
}

- (void) mouseUp: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y])
        mGraphics->OnMouseUp(x, y, CocoaMouseKeys([event modifierFlags], false));
}

- (void) mouseDragged: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y] && !mTextFieldView)
        mGraphics->OnMouseDrag(x, y, CocoaMouseKeys([event modifierFlags], false));
}

- (void) rightMouseDown: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y])
        mGraphics->OnMouseDown(x, y, CocoaMouseKeys([event modifierFlags], true));
}

- (void) rightMouseUp: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y])
        mGraphics->OnMouseUp(x, y, CocoaMouseKeys([event modifierFlags], true));
}

- (void) rightMouseDragged: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y] && !mTextFieldView)
        mGraphics->OnMouseDrag(x, y, CocoaMouseKeys([event modifierFlags], true));
}

- (void) mouseMoved: (NSEvent*)event
{
    int x, y;
    if ([self attachedMouse: event x: &x y: &y])
        mGraphics->OnMouseOver(x, y, CocoaMouseKeys([event modifierFlags], false));
}

- (void) scrollWheel: (NSEvent*)event
{
    int x, y;
    if (![self attachedMouse: event x: &x y: &y])
        return;
    [self endUserInput];
#if CIRRANE_COCOA_PRECISE_WHEEL
    const double delta = CocoaWheelDelta([event hasPreciseScrollingDeltas], [event scrollingDeltaY], [event deltaY]);
#else
    const double delta = CocoaWheelDelta(false, 0.0, [event deltaY]);
#endif
    if (mGraphics)
        mGraphics->OnMouseWheel(x, y, CocoaMouseKeys([event modifierFlags], false), delta);
}

- (void) keyDown: (NSEvent*)event
{
    NSString* chars = [event charactersIgnoringModifiers];
    if ([chars length] != 1)
        return;
    const unichar character = [chars characterAtIndex: 0];
#if CIRRANE_COCOA_VIRTUAL_KEYS
    const IKeyName key = KeyNameFromMacVirtualKey([event keyCode]);
#else
    const IKeyName key = KeyNameFromCocoaCharacter(character);
#endif
    const int code = KeyCodeFor(key, character);
    bool handled = false;
    if (code != kKeyCodeToHost && mGraphics)
        handled = mGraphics->OnKeyDown(mPrevX, mPrevY, code, CocoaMouseKeys([event modifierFlags], false));
    // Unhandled keys go on to the host, which keeps its keyboard shortcuts.
    if (!handled)
        [[self nextResponder] keyDown: event];
}

- (void) flagsChanged: (NSEvent*)event
{
    if (mGraphics)
        mGraphics->OnKeyDown(mPrevX, mPrevY, KeyCodeFor(IKeyName::kModifier, 0), CocoaMouseKeys([event modifierFlags], false));
}

- (void) createTextEntry: (IControl*)control : (const IParam*)param : (const IText*)style : (NSString*)text : (NSRect)rect
{
    if (!control || mTextFieldView)
        return;
    mTextFieldView = [[NSTextField alloc] initWithFrame: rect];
    NSString* face = [NSString stringWithFormat: @"%s Bold", style->mFont];
    NSFont* font = [NSFont fontWithName: face size: static_cast<int>(style->mSize * 0.9)];
    if (font)
        [mTextFieldView setFont: font];
    switch (style->mAlign)
    {
    case IText::kAlignNear: [mTextFieldView setAlignment: NSLeftTextAlignment]; break;
    case IText::kAlignCenter: [mTextFieldView setAlignment: NSCenterTextAlignment]; break;
    default: [mTextFieldView setAlignment: NSRightTextAlignment]; break;
    }
    if (param)
    {
        CocoaFormatter_vCirrane_aax* formatter = [[CocoaFormatter_vCirrane_aax alloc] init];
        [formatter setAcceptableCharacters: EntryCharacters(param)];
        [formatter setMaximumLength: control->EntryMaxLength()];
        [formatter setCurrentText: text];
        [[mTextFieldView cell] setFormatter: formatter];
        [formatter release];
    }
    [[mTextFieldView cell] setLineBreakMode: NSLineBreakByTruncatingTail];
    [mTextFieldView setAllowsEditingTextAttributes: NO];
    [mTextFieldView setTextColor: ToNSColor(style->mEntryForeground)];
    [mTextFieldView setBackgroundColor: ToNSColor(style->mEntryBackground)];
    NSText* fieldEditor = [[self window] fieldEditor: YES forObject: mTextFieldView];
    if ([fieldEditor isKindOfClass: [NSTextView class]])
        [(NSTextView*)fieldEditor setInsertionPointColor: ToNSColor(style->mEntryForeground)];
    [mTextFieldView setStringValue: text];
    [mTextFieldView setBordered: NO];
    [mTextFieldView setFocusRingType: NSFocusRingTypeNone];
    [mTextFieldView setDelegate: self];
    [self addSubview: mTextFieldView];
    NSWindow* window = [self window];
    [window makeKeyAndOrderFront: nil];
    [window makeFirstResponder: mTextFieldView];
    // Typing replaces the value shown (macOS selects it on focus, GNUstep not).
    [mTextFieldView selectText: nil];
    mEdParam = param;
    mEdControl = control;
}

- (void) controlTextDidEndEditing: (NSNotification*)notification
{
    if (!mTextFieldView || [notification object] != mTextFieldView)
        return;
    // The field's value (GNUstep has already emptied the field editor here).
    const char* typed = [[mTextFieldView stringValue] UTF8String];
    if (mGraphics)
        mGraphics->ApplyEnteredText(mEdControl, mEdParam, typed ? typed : "");
    [self endUserInput];
    [self setNeedsDisplay: YES];
}

- (void) endUserInput
{
    if (!mTextFieldView)
        return;
    [mTextFieldView setDelegate: nil];
    [mTextFieldView removeFromSuperview];
    // Released once the current event is over: GNUstep still uses the field
    // after controlTextDidEndEditing: returns.
    [mTextFieldView autorelease];
    mTextFieldView = nil;
    NSWindow* window = [self window];
    if (window)
        [window makeFirstResponder: self];
    mEdControl = 0;
    mEdParam = 0;
}

- (IPopupMenu*) createIPopupMenu: (IPopupMenu*)menu : (NSRect)rect
{
    IGraphicsMenuRcvr_vCirrane_aax* receiver = [[[IGraphicsMenuRcvr_vCirrane_aax alloc] initWithFrame: rect] autorelease];
    IGraphicsNSMenu_vCirrane_aax* nsMenu =
        [[[IGraphicsNSMenu_vCirrane_aax alloc] initWithIPopupMenuAndReciever: (menu) : (receiver)] autorelease];
    NSWindow* window = [self window];
    NSPoint location = [self convertPointToBase: NSMakePoint(rect.origin.x, rect.origin.y - 4)];
    NSScreen* screen = [window screen];
    if (screen && [screen respondsToSelector: @selector(backingScaleFactor)])
    {
        const CGFloat scale = [screen backingScaleFactor];
        if (scale > 0)
        {
            location.x /= scale;
            location.y /= scale;
        }
    }
    NSEvent* event = [NSEvent otherEventWithType: NSEventTypeApplicationDefined location: location modifierFlags: 0
                                       timestamp: 0 windowNumber: [window windowNumber]
                                         context: [NSGraphicsContext currentContext] subtype: 0 data1: 0 data2: 0];
    [NSMenu popUpContextMenu: nsMenu withEvent: event forView: receiver];
    NSMenuItem* chosen = [receiver MenuItem];
    if (!chosen)
        return 0;
    NSMenu* owner = [chosen menu];
    if (![owner isKindOfClass: [IGraphicsNSMenu_vCirrane_aax class]])
        return 0;
    IPopupMenu* model = [(IGraphicsNSMenu_vCirrane_aax*)owner AssociatedIPopupMenu];
    if (!model)
        return 0;
    model->mChosenItemIndex = static_cast<int>([owner indexOfItem: chosen]);
    return model;
}

- (void) killTimer
{
    [mTimer invalidate];
    [mTimer release];
    mTimer = nil;
}

- (void) removeFromSuperview
{
    // GNUstep's addSubview: sends this to the view it adds: only a view that
    // has a parent is being removed.
    if (![self superview])
    {
        [super removeFromSuperview];
        return;
    }
    // The superview may hold the last reference; stay alive to the end.
    [self retain];
    [self endUserInput];
    if (mGraphics)
    {
        IGraphicsMac* graphics = mGraphics;
        mGraphics = 0;
        graphics->CloseWindow();
    }
    [super removeFromSuperview];
    [self release];
}

- (void) setFrameSize: (NSSize)size
{
    if (!mGraphics)
    {
        [super setFrameSize: size];
        return;
    }
    std::lock_guard<RecursiveMutex> lock(mGraphics->Lock());
    [super setFrameSize: size];
}

- (void) registerToolTip: (NSRect)rect
{
    [self addToolTipRect: rect owner: self userData: 0];
}

- (NSString*) view: (NSView*)view stringForToolTip: (NSToolTipTag)tag point: (NSPoint)point userData: (void*)data
{
    (void)view;
    (void)tag;
    (void)point;
    (void)data;
    return nil;
}

- (void) dealloc
{
    [self killTimer];
    [super dealloc];
}

@end
