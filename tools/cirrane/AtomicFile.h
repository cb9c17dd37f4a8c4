#pragma once

#include <cstddef>
#include <string>

// A name for a temporary file in the same folder as path (so a rename onto
// path stays on one file system), unique to this process.
std::string TemporaryNameBeside(const std::string& path);

// Writes the bytes to a temporary file beside path and renames it onto path,
// so path holds either its old contents or all of the new ones.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
