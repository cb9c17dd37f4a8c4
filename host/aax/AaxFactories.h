#pragma once

class IACFUnknown;

// The two factories the description registers (procedures 0 and 1). Each
// returns a new object with no reference held, as the host expects; null when
// it cannot be made. Host's main thread.
IACFUnknown* CreateCirraneAAX();
IACFUnknown* CreateCirraneEditorAAX();
