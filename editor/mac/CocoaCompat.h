#pragma once

// AppKit names the layer uses in their current spelling; GNUstep 0.29 still
// has only the older ones.
#import <AppKit/AppKit.h>

#ifdef GNUSTEP
#define NSEventModifierFlagShift NSShiftKeyMask
#define NSEventModifierFlagControl NSControlKeyMask
#define NSEventModifierFlagOption NSAlternateKeyMask
#define NSEventModifierFlagCommand NSCommandKeyMask
#define NSEventTypeApplicationDefined NSApplicationDefined
#define NSCompositingOperationSourceOver NSCompositeSourceOver
#define NSControlStateValueOn NSOnState
#define NSBitmapFormatAlphaFirst NSAlphaFirstBitmapFormat
#endif

#ifdef GNUSTEP
// GNUstep has no NSApplicationLoad; making the shared application loads the
// same environment.
static inline BOOL NSApplicationLoad(void)
{
    [NSApplication sharedApplication];
    return YES;
}
#endif
