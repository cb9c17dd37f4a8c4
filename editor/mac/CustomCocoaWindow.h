#pragma once

#import "editor/mac/CocoaCompat.h"

// A window that can always become key, also without a title bar: for showing
// the editor's view in a window of its own.
@interface CustomCocoaWindow_vCirrane_aax : NSWindow
- (BOOL) canBecomeKeyWindow;
@end
