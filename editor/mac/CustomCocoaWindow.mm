#import "editor/mac/CustomCocoaWindow.h"

@implementation CustomCocoaWindow_vCirrane_aax

- (BOOL) canBecomeKeyWindow
{
    return YES;
}

@end
