#pragma once

#include <cstring>
#include <type_traits>

#include "engine/buffers/HeapBuf.h"

// Growable contiguous array of trivially copyable elements, held by value.
// Copies copy the contents; no two buffers share storage.
template <typename T>
class TypedBuf
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TypedBuf() = default;

    int Size() const { return mBuf.Size() / static_cast<int>(sizeof(T)); }
    T* Data() { return static_cast<T*>(mBuf.Data()); }
    const T* Data() const { return static_cast<const T*>(mBuf.Data()); }
    T& operator[](int i) { return Data()[i]; }
    const T& operator[](int i) const { return Data()[i]; }

    // Elements beyond the old size are unspecified until written.
    T* Resize(int n, bool allowShrink = true) { return static_cast<T*>(mBuf.Resize(Bytes(n), allowShrink)); }

    // Room for n elements without changing the size or the contents.
    void Reserve(int n)
    {
        const int old = Size();
        if (n > old && mBuf.Resize(Bytes(n), false))
            mBuf.Resize(Bytes(old), false);
    }

    // Grows by n elements copied from src (zeros when src is null); returns the
    // first new element, or null when nothing was appended.
    T* Append(const T* src, int n)
    {
        if (n <= 0)
            return nullptr;
        const int old = Size();
        if (!mBuf.Resize(Bytes(old + n), false) || Size() != old + n)
            return nullptr;
        T* first = Data() + old;
        if (src)
            std::memmove(first, src, sizeof(T) * static_cast<size_t>(n));
        else
            std::memset(static_cast<void*>(first), 0, sizeof(T) * static_cast<size_t>(n));
        return first;
    }

    void Assign(const T* src, int n)
    {
        if (n < 0)
            return;
        mBuf.Resize(Bytes(n), false);
        if (Size() != n || n == 0)
            return;
        if (src)
            std::memmove(Data(), src, sizeof(T) * static_cast<size_t>(n));
        else
            std::memset(static_cast<void*>(Data()), 0, sizeof(T) * static_cast<size_t>(n));
    }

    // Leaves the buffer empty if the new size cannot be obtained.
    void CopyFrom(const TypedBuf& other)
    {
        if (this == &other)
            return;
        const int n = other.Size();
        mBuf.Resize(Bytes(n), false);
        if (Size() != n)
        {
            mBuf.Resize(0);
            return;
        }
        if (n > 0)
            std::memcpy(Data(), other.Data(), sizeof(T) * static_cast<size_t>(n));
    }

    const HeapBuf& Storage() const { return mBuf; }

private:
    static int Bytes(int n) { return n > 0 ? n * static_cast<int>(sizeof(T)) : 0; }

    HeapBuf mBuf;
};
