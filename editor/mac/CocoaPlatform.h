#pragma once

// The few things only a macOS build of the Cocoa layer has. A GNUstep build
// (Linux) takes the other side of each switch; everything else is the same
// code. The macOS sides (and NSWorkspace's openFile:, which the tests replace)
// are compiled and run only on a Mac: check them there.
#if defined(__APPLE__)
#define CIRRANE_COCOA_CORE_GRAPHICS 1    // back buffer shown as a Core Graphics image
#define CIRRANE_COCOA_PRECISE_WHEEL 1    // trackpads report precise scrolling deltas
#define CIRRANE_COCOA_VIRTUAL_KEYS 1     // keyCode is a Mac virtual key code
#define CIRRANE_COCOA_BUNDLE_CONTENTS 1  // bundle with Contents/, found by identifier
#else
#define CIRRANE_COCOA_CORE_GRAPHICS 0    // back buffer shown through an NSBitmapImageRep
#define CIRRANE_COCOA_PRECISE_WHEEL 0    // line deltas only
#define CIRRANE_COCOA_VIRTUAL_KEYS 0     // keyCode is an X11 key code: use the characters
#define CIRRANE_COCOA_BUNDLE_CONTENTS 0  // bundle is the module's own folder (dladdr)
#endif
