/*
 * Writes the path of a chosen data file into a saved state and finds it again. AppendFileRecord
 * adds header, path and zero padding at the end; FindFileRecord walks the state in 8-byte steps,
 * so it meets a record only if the state was a whole number of 8-byte values before the append.
 * IsFileRecordAt and FileRecordBytesAt let a reader step over a record without decoding its path.
 */
#include "framework/StateFileRecord.h"

#include <cstdint>
#include <cstring>

#include "framework/StateBuffer.h"

namespace
{
constexpr unsigned char kTag[8] = {'C', 'r', 'n', 'F', 'i', 'l', 0xF8, 0x7F};
constexpr uint32_t kVersion = 1;

void PutU32(unsigned char* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    uint32_t v = 0;
    // Widened before the shift: a byte of 0x80 or more moved up by 24 would not fit a signed int.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    return v;
}
}

bool IsFileRecordAt(const StateBuffer& state, int pos)
{
    return pos >= 0 && pos + 8 <= state.Size() && std::memcmp(state.Data() + pos, kTag, sizeof kTag) == 0;
}

int FileRecordBytesAt(const StateBuffer& state, int pos)
{
    if (!IsFileRecordAt(state, pos))
        return 0;
    const int left = state.Size() - pos;
    if (left < kStateFileRecordHeaderBytes)
        return left;
    const uint32_t length = GetU32(state.Data() + pos + 12);
    if (length > kMaxStateFilePathBytes)
        return left;
    // A 13-byte path gives 16 + 13 + 3 = 32; a 16-byte path needs no padding, which the outer % 8
    // turns from 8 into 0.
    const int whole = kStateFileRecordHeaderBytes + static_cast<int>(length) + (8 - static_cast<int>(length) % 8) % 8;
    return whole < left ? whole : left;
}

bool AppendFileRecord(StateBuffer& state, const std::string& path)
{
    if (path.empty() || path.size() > kMaxStateFilePathBytes)
        return false;
    unsigned char header[kStateFileRecordHeaderBytes];
    std::memcpy(header, kTag, sizeof kTag);
    PutU32(header + 8, kVersion);
    PutU32(header + 12, static_cast<uint32_t>(path.size()));
    const int length = static_cast<int>(path.size());
    const int padding = (8 - length % 8) % 8;
    const unsigned char zeros[8] = {};
    const int before = state.Size();
    if (state.PutBytes(header, sizeof header) && state.PutBytes(path.data(), length) && state.PutBytes(zeros, padding))
        return true;
    // Rebuild the state as it was: StateBuffer only appends.
    StateBuffer kept;
    kept.PutBytes(state.Data(), before);
    state = kept;
    return false;
}

bool FindFileRecord(const StateBuffer& state, int offset, std::string& path)
{
    const int size = state.Size();
    for (int at = offset; at >= 0 && at + kStateFileRecordHeaderBytes <= size; at += 8)
    {
        const uint8_t* bytes = state.Data() + at;
        if (std::memcmp(bytes, kTag, sizeof kTag) != 0)
            continue;
        const uint32_t length = GetU32(bytes + 12);
        // The first tag found decides: a damaged record ends the search. The loop condition keeps
        // the subtraction from going negative, and missing padding alone does not reject a path.
        if (GetU32(bytes + 8) != kVersion || length == 0 || length > kMaxStateFilePathBytes ||
            length > static_cast<uint32_t>(size - at - kStateFileRecordHeaderBytes))
            return false;
        path.assign(reinterpret_cast<const char*>(bytes + kStateFileRecordHeaderBytes), length);
        return true;
    }
    return false;
}
