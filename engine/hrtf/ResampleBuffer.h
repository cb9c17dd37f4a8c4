#pragma once

#include "engine/buffers/BufferHelpers.h"

// Replaces buffer by its resampled version (fromRate to toRate, Hz), then
// extends it with zeros to a power-of-two length when asked. An empty buffer
// or equal rates leave it unchanged. Audio thread; once buffer has grown to
// the resampled length it allocates nothing.
void ResampleBuffer(SampleBuf& buffer, bool padToPowerOfTwo, double fromRate, double toRate);

// Both buffers as ResampleBuffer would do them one after the other (they must
// hold the same number of samples), with their filters run side by side.
void ResampleBuffers(SampleBuf& first, SampleBuf& second, bool padToPowerOfTwo, double fromRate, double toRate);
