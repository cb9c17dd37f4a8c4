#pragma once

#include <cstdint>

// Packs a four-character code first character highest, as the hosts read it:
// MakeFourCC("z0de") == 0x7A306465.
constexpr uint32_t MakeFourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}
