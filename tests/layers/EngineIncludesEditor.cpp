// Must not build: the engine does not see the editor.
#include "editor/IGraphics.h"
