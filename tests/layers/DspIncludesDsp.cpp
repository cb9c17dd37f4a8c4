// Must build: DSP code sees its own folders.
#include "engine/buffers/HeapBuf.h"
#include "engine/convolution/FftConvolver6.h"
#include "engine/hrtf/Hrtf.h"
