/*
 * Appends raw bytes and doubles to a growing buffer and reads them back by position. A read
 * returns the position after it, so calls chain through that value until one gives -1. Doubles
 * pass through the byte routines and share their checks.
 */
#include "framework/StateBuffer.h"

#include <bit>
#include <cstring>
#include <new>

bool StateBuffer::PutBytes(const void* src, int n)
{
    if (n < 0 || (n > 0 && !src))
        return false;
    try
    {
        const auto* bytes = static_cast<const uint8_t*>(src);
        mBytes.insert(mBytes.end(), bytes, bytes + n);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool StateBuffer::PutDouble(double v)
{
    // 1.0 is stored as six zero bytes, then F0 3F.
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return PutBytes(bytes, 8);
}

int StateBuffer::GetBytes(void* dst, int n, int pos) const
{
    // Subtracting n from the size avoids the overflow pos + n could cause: in 10 bytes, a read of
    // 8 can start at 2 at the latest.
    if (n < 0 || pos < 0 || pos > Size() - n || (n > 0 && !dst))
        return -1;
    if (n > 0)
        std::memcpy(dst, mBytes.data() + pos, static_cast<size_t>(n));
    return pos + n;
}

int StateBuffer::GetDouble(double* v, int pos) const
{
    uint8_t bytes[8];
    const int next = GetBytes(bytes, 8, pos);
    if (next < 0)
        return -1;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    *v = std::bit_cast<double>(bits);
    return next;
}
