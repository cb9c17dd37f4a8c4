#pragma once

#include <string>
#include <vector>

// For tests that fork and exec: everything the child needs is built before
// the fork, since other test threads may hold the allocator's lock then.

// This process's environment with each NAME=VALUE of overrides in place of its NAME.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides);

// The strings' characters as a null-terminated array for exec; valid while
// strings is neither changed nor destroyed.
std::vector<char*> PointersTo(std::vector<std::string>& strings);
