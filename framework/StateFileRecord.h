#pragma once

#include <string>

class StateBuffer;

// A saved state may carry, after its parameter values (or after the first of
// them, with the later values after the record), the path of the data file the
// user chose. The record is self-describing, so a reader that does
// not know it ignores it (a state's extra bytes are ignored) and later
// versions can add records of their own after it:
//   8 bytes  tag: 'C' 'r' 'n' 'F' 'i' 'l' 0xF8 0x7F, read as a double a NaN,
//            so never taken for a parameter value
//   4 bytes  record version, little-endian (1)
//   4 bytes  path length L in bytes, little-endian
//   L bytes  the path (UTF-8, no terminator)
//   zeros    to the next multiple of 8, so the state stays whole 8-byte values
// A state without a chosen file carries no record: its bytes are those of a
// version that knew none.
inline constexpr int kStateFileRecordHeaderBytes = 16;
// Longest path a record carries, so that a state stays within the 4096 bytes
// hosts hand back.
inline constexpr size_t kMaxStateFilePathBytes = 3968;

// Whether a record starts at pos. Readers skip it: values that follow it
// belong to parameters added after the record's place was fixed.
bool IsFileRecordAt(const StateBuffer& state, int pos);
// Bytes of the record starting at pos (to the end of the state when it is
// cut short or damaged); 0 when none starts there.
int FileRecordBytesAt(const StateBuffer& state, int pos);
// Appends the record; false (state unchanged) for an empty or too long path.
bool AppendFileRecord(StateBuffer& state, const std::string& path);
// The path of a record found at offset (a multiple of 8) or at a later 8-byte
// boundary; false when there is none that is whole. No parameter value reads
// as a record's tag, so a search may start at the first value.
bool FindFileRecord(const StateBuffer& state, int offset, std::string& path);
