#pragma once

// Counts every heap allocation (and free) of the test binary that links it: operator new
// is replaced, and the C allocation functions are interposed, which also
// catches allocations inside shared libraries (FFTW allocates in some of its
// plans, and the sample buffers grow with realloc). Any thread.
namespace AllocationCounter
{
// False in sanitizer builds, whose runtime owns the allocator: nothing is counted there.
bool Counting();
// Allocations since the process started.
long Total();
void Arm();
// Allocations since Arm.
long Disarm();
// Frees of a block (free, operator delete) since Arm.
long Frees();
}
