#pragma once

#include <string>
#include <vector>

// Ways a data folder can be broken while it still holds its marker file, each
// built from a copy of the shipped data: the loader must report each one as
// an incomplete or damaged set, and every host refuse it. Hand-made folders
// (no manifest) miss files or hold implausible ones; the rest carry a
// manifest that no longer matches.
struct BrokenDataFolder
{
    std::string name;  // what is broken, for test messages
    std::string says;  // a piece of the message naming what is missing or damaged
    // The file the loader refuses the folder for; empty when coverage is missing.
    std::string damaged = {};
};

const std::vector<BrokenDataFolder>& BrokenDataFolders();

// Writes the broken folder `name` at folder (which must not exist yet) from
// the data folder `shipped` (its artwork included; with or without a
// manifest). False when the case is unknown or cannot be made.
bool MakeBrokenDataFolder(const std::string& name, const std::string& shipped, const std::string& folder);
