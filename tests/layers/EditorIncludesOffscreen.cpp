// Must not build: the editor core does not see the window-less layer.
#include "editor/offscreen/IGraphicsOffscreen.h"
