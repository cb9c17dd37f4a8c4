#pragma once

// Counts heap allocations through operator new while armed (the test binary
// that links AllocationCounter.cpp replaces the global operator new).
namespace AllocationCounter
{
void Arm();
// Allocations since Arm; disarms.
long Disarm();
}
