#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// At most this many characters of a user's text go into a message.
inline constexpr size_t kQuotedPrefix = 40;

// text, or its first kQuotedPrefix characters followed by "...".
std::string QuotePrefix(std::string_view text);

// Reads the whole of a regular file of at most maxBytes bytes. False with a
// one-line message (naming `what` and the path) when it is missing, not a
// regular file (a folder, device or FIFO is never read), larger, or unreadable.
bool ReadSmallRegularFile(const std::string& path, size_t maxBytes, const char* what, std::vector<uint8_t>& bytes,
                          std::string& error);

// A saved state as a host would hand it over: 8 to 4096 bytes, whole 8-byte values.
inline constexpr size_t kMaxStateBytes = 4096;
bool ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
