#pragma once

#include <string>

// The folder holding the marker file "dummy.txt": searchPath itself or its
// "resources" subfolder. Empty when neither has it. Construction thread.
std::string LocateResourceFolder(const std::string& searchPath);
