#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/hrtf/MeasuredSet.h"

// SOFA files read in a child process, so that a file on which libmysofa hangs,
// crashes or allocates without bound costs one refused file, not the command.
// The child is this program again in a hidden mode, started with posix_spawn
// of /proc/self/exe: nothing runs between fork and exec in this multithreaded
// process (the interrupt thread may hold locks), and the child starts with a
// clean signal mask. It reads under a cap on its address space, sends the set
// through a pipe and is killed at the deadline.

// Seconds a child may take; CIRRANE_SOFA_READ_SECONDS (0.1 to 3600) overrides
// it, so that a test of a file that hangs takes a second. MIT KEMAR takes 0.1 s.
inline constexpr double kSofaReadSeconds = 20.0;
// The child's address space, bytes: room for a set of kMaxSofaSetSamples as
// floats in libmysofa, resampled, and as doubles here, and the program itself.
inline constexpr uint64_t kSofaChildAddressSpace = uint64_t(4) << 30;

// First thing in main(), before any thread starts: when argv asks for the
// hidden child mode, reads the file, writes the reply to stdout and returns
// the exit code. Otherwise enables reading in a child for ReadSofaSet from
// then on and returns nothing.
std::optional<int> RunSofaReaderChildMode(int argc, char** argv);
bool SofaChildReadingEnabled();

// ReadSofaSet through a child of this program. Main thread (it ends the
// command when an interrupt arrives while it waits).
bool ReadSofaSetInChild(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);

// The reply on the pipe: a set, or the one-line reason it was refused.
using ReplySink = std::function<bool(const void* data, size_t size)>;
// Fills data with exactly size bytes; false when they do not come.
using ReplySource = std::function<bool(void* data, size_t size)>;
bool WriteSofaReply(const ReplySink& sink, bool read, const MeasuredSet& set, const std::string& error);

enum class SofaReply
{
    kSet,
    kRefused,
    kBroken
};
// Decodes a reply for sampleRate, checking every count against the reader's
// limits before it is used: kSet with set as IsReadableSet holds, kRefused
// with the child's reason in error, kBroken for anything else.
SofaReply ReadSofaReply(const ReplySource& source, double sampleRate, MeasuredSet& set, std::string& error);
