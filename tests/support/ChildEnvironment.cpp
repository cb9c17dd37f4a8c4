/*
 * Prepares the environment and pointer arrays that exec takes, with the overrides placed after the
 * inherited entries they did not displace.
 */
#include "tests/support/ChildEnvironment.h"

extern char** environ;

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry(*e);
        // The name keeps its '=', so an override PATH=/bin replaces PATH=... but leaves
        // PATHEXT=... alone.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& o : overrides)
            replaced = replaced || o.compare(0, name.size(), name) == 0;
        if (!replaced)
            merged.push_back(entry);
    }
    merged.insert(merged.end(), overrides.begin(), overrides.end());
    return merged;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}
