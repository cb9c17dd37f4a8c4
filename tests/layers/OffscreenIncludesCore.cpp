// Must build: a window layer sees the editor core it implements.
#include "editor/IGraphics.h"
#include "editor/offscreen/IGraphicsOffscreen.h"
