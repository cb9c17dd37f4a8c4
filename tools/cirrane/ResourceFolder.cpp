/*
 * Locates the shipped data by testing a few folders around the executable for the marker file; the
 * first match wins, and an empty string means none matched.
 */
#include "tools/cirrane/ResourceFolder.h"

#include <cstring>
#include <filesystem>

#include "tools/cirrane/DataFolderWriter.h"

namespace fs = std::filesystem;

bool IsResourceFolder(const std::string& folder)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder) / kResourceMarker, ec);
}

std::string FindResourceFolderFrom(const std::string& executablePath)
{
    // Resolving links makes a symlink to the program lead to the folder of the real executable.
    std::error_code ec;
    fs::path executable = fs::canonical(executablePath, ec);
    if (ec)
        executable = fs::absolute(executablePath, ec);
    const fs::path dir = executable.parent_path();
    for (const fs::path& candidate : {dir / "resources", dir / ".." / "share" / "cirrane", dir})
        if (IsResourceFolder(candidate.string()))
            return fs::weakly_canonical(candidate, ec).string();
    return {};
}

std::string FindResourceFolder(const char* argv0)
{
    if (argv0 && std::strchr(argv0, '/'))
        return FindResourceFolderFrom(argv0);
    // A bare name, as a PATH lookup leaves it, does not tell where the program lies.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : FindResourceFolderFrom(self.string());
}
