/*
 * Picks the characters a value field takes from the parameter's kind, and checks a typed text by
 * characters, length and integer value.
 */
#include "editor/EntryFilter.h"

#include <cstdlib>
#include <cstring>
#include <string>

const char* EntryCharacters(const IParam* param)
{
    if (!param)
        return nullptr;
    switch (param->Kind())
    {
    case ParamKind::kDouble: return "0123456789.-+";
    case ParamKind::kBoolean:
    case ParamKind::kInteger:
    case ParamKind::kEnumerated: return "0123456789-+";
    case ParamKind::kNone: break;
    }
    return nullptr;
}

bool EntryTextAcceptable(std::string_view text, const char* allowed, int maxLength, long maxValue)
{
    // Characters, not bytes: UTF-8 continuation bytes are not counted.
    int length = 0;
    for (const char ch : text)
    {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++length;
        // strchr also matches the terminator of allowed, so a NUL in the text needs its own test.
        if (allowed && (ch == '\0' || std::strchr(allowed, ch) == nullptr))
            return false;
    }
    if (maxLength != 0 && length > maxLength)
        return false;
    // strtol stops at the first character that is not part of an integer, so "12.7" is compared as
    // 12.
    if (maxValue != 0 && std::strtol(std::string(text).c_str(), nullptr, 10) > maxValue)
        return false;
    return true;
}
