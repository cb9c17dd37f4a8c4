#pragma once

#include <cstddef>
#include <cstdint>

// One input of a fuzz target: libFuzzer calls it with every input it makes,
// the corpus replay with every committed one. Aborts (through a failed check)
// on a broken invariant.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Fails the run with a message when the invariant does not hold.
void FuzzCheck(bool holds, const char* what);
