#pragma once

#include <cstdint>
#include <vector>

// Growable byte buffer carrying a saved state. Doubles are stored as IEEE-754
// little-endian bytes whatever the machine's byte order. Not thread-safe.
class StateBuffer
{
public:
    int Size() const { return static_cast<int>(mBytes.size()); }
    const uint8_t* Data() const { return mBytes.data(); }
    uint8_t* Data() { return mBytes.data(); }
    void Clear() { mBytes.clear(); }

    // Appends n bytes; false (buffer unchanged) when n < 0, src is null with
    // n > 0, or storage cannot be obtained.
    bool PutBytes(const void* src, int n);
    bool PutDouble(double v);

    // Reads n bytes at position pos; returns pos + n, or -1 (dst untouched)
    // when they are not all there.
    int GetBytes(void* dst, int n, int pos) const;
    int GetDouble(double* v, int pos) const;

private:
    std::vector<uint8_t> mBytes;
};
