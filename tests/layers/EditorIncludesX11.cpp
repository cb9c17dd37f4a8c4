// Must not build: the editor core does not see the X11 window layer.
#include "editor/x11/IGraphicsX11.h"
