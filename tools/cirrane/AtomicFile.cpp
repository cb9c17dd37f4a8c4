/*
 * Replaces a file in one step by writing a temporary file beside it and renaming that over the
 * target once it is complete.
 */
#include "tools/cirrane/AtomicFile.h"

#include <unistd.h>

#include <cstdio>

std::string TemporaryNameBeside(const std::string& path)
{
    return path + ".part-" + std::to_string(getpid());
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    const std::string temp = TemporaryNameBeside(path);
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
    {
        error = "cannot write '" + path + "'";
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Closing flushes buffered bytes, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
