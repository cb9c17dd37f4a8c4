/*
 * Loads small files whole into memory under a byte limit and turns each failure into one line of
 * text. ReadStateFile relies on ReadSmallRegularFile for opening, reading and the upper limit,
 * then adds its own checks on length.
 */
#include "tools/cirrane/BoundedRead.h"

#include "engine/hrtf/RegularFile.h"

std::string QuotePrefix(std::string_view text)
{
    if (text.size() <= kQuotedPrefix)
        return std::string(text);
    // A text of 41 characters comes out as 40 plus the three dots; one of exactly 40 is returned
    // whole above.
    return std::string(text.substr(0, kQuotedPrefix)) + "...";
}

bool ReadSmallRegularFile(const std::string& path, size_t maxBytes, const char* what, std::vector<uint8_t>& bytes,
                          std::string& error)
{
    bool notRegular = false;
    const int fd = OpenRegularFile(path.c_str(), &notRegular);
    if (fd < 0)
    {
        error = std::string("cannot read ") + what + " '" + path + "'" + (notRegular ? ": not a regular file" : "");
        return false;
    }
    // One byte more than allowed tells a file that is too long.
    bytes.resize(maxBytes + 1);
    const long got = ReadUpTo(fd, bytes.data(), bytes.size());
    CloseRegularFile(fd);
    if (got < 0)
    {
        error = std::string("error reading ") + what + " '" + path + "'";
        return false;
    }
    // With maxBytes 4096 the buffer holds 4097: a file of 4096 bytes gives got 4096 and passes, a
    // longer one gives 4097 and is refused.
    if (static_cast<size_t>(got) > maxBytes)
    {
        error = std::string(what) + " '" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    bytes.resize(static_cast<size_t>(got));
    return true;
}

bool ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!ReadSmallRegularFile(path, kMaxStateBytes, "state file", bytes, error))
        return false;
    // Zero is a multiple of 8, so the test below would let an empty file through.
    if (bytes.empty())
    {
        error = "state file '" + path + "' is empty";
        return false;
    }
    if (bytes.size() % 8 != 0)
    {
        error = "state file '" + path + "' holds " + std::to_string(bytes.size()) +
                " bytes, not a whole number of 8-byte values";
        return false;
    }
    return true;
}
