#pragma once

#include <string>

// Whether folder is a data folder: it holds the marker file (kResourceMarker).
bool IsResourceFolder(const std::string& folder);
// The folder holding the shipped data for the executable at executablePath:
// "resources" beside it (the build tree), "../share/cirrane" (an installed
// layout) or its own folder. Empty when none.
std::string FindResourceFolderFrom(const std::string& executablePath);
// The same for the running program: argv0 when it names a path, else the
// executable the system reports.
std::string FindResourceFolder(const char* argv0);
