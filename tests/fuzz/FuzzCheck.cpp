/*
 * Aborts on a broken invariant, so that libFuzzer records the input as a crash.
 */
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FuzzTarget.h"

void FuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}
