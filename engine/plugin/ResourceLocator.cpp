/*
 * Finds the shipped files by testing for the marker in two candidate folders, the search path
 * itself first.
 */
#include "engine/plugin/ResourceLocator.h"

#include <filesystem>
#include <system_error>

std::string LocateResourceFolder(const std::string& searchPath)
{
    if (searchPath.empty())
        return {};
    namespace fs = std::filesystem;
    for (const fs::path& candidate : {fs::path(searchPath), fs::path(searchPath) / "resources"})
    {
        // With an error code, a folder that cannot be read counts as lacking the marker instead of
        // throwing.
        std::error_code ec;
        if (fs::is_regular_file(candidate / "dummy.txt", ec))
            return candidate.lexically_normal().string();
    }
    return {};
}
