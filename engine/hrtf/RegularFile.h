#pragma once

#include <cstddef>

// Opens path for reading only when it is a regular file: a FIFO, device or
// folder of that name is refused without waiting on it. The descriptor, or -1
// with *notRegular (when given) telling whether it exists but is no regular file.
int OpenRegularFile(const char* path, bool* notRegular = nullptr);
// Reads up to size bytes, as many as the file has; -1 on a read error.
long ReadUpTo(int fd, unsigned char* bytes, size_t size);
// Closes a descriptor from OpenRegularFile.
void CloseRegularFile(int fd);
