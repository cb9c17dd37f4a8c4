#pragma once

#include <string>

// The folder holding the shipped data (marked by "dummy.txt") for the
// executable at executablePath: "resources" beside it (the build tree),
// "../share/cirrane" (an installed layout) or its own folder. Empty when none.
std::string FindResourceFolderFrom(const std::string& executablePath);
// The same for the running program: argv0 when it names a path, else the
// executable the system reports.
std::string FindResourceFolder(const char* argv0);
