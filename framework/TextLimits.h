#pragma once

#include <cstddef>
#include <string>

// Copy of a NUL-terminated text cut to maxLength characters; null gives "".
inline std::string CopyLimited(const char* text, std::size_t maxLength)
{
    if (!text)
        return {};
    std::size_t n = 0;
    while (n < maxLength && text[n] != '\0')
        ++n;
    return std::string(text, n);
}
